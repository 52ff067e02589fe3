// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "payload/leading_integer.h"

#include <limits>

namespace jrv {

int64_t ParseLeadingInteger(std::string_view text) {
    size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t LIMIT = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before the multiplication, because signed overflow is undefined. With value at
        // 922337203685477580 a digit 7 still fits and an 8 saturates; the text
        // -9223372036854775808 leaves here too, and the saturated minimum is its exact value.
        if (value > (LIMIT - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : LIMIT;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace jrv
