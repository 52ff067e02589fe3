// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The standard text-to-integer rule of typed numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace jrv {

// Leading white space, an optional sign, then digits up to the first non-digit;
// no digits give 0. Values beyond 64 bits saturate.
int64_t ParseLeadingInteger(std::string_view text);

// The low 16 bits of that value: a message number text as the builders take it.
inline uint16_t MessageNumberFromText(std::string_view text) {
    return static_cast<uint16_t>(ParseLeadingInteger(text));
}

}  // namespace jrv
