// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace jrv {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The characters beyond ASCII shown escaped, sorted: the C1 controls, the
// line and paragraph separators, and category Cf as Unicode 14.0 has it
// (taken from Python's unicodedata).
constexpr CodePointRange ESCAPED_RANGES[] = {
    {0x0080, 0x009F},  // C1 controls
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x2029},  // line and paragraph separators (Zl, Zp)
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsEscaped(char32_t codePoint) {
    const auto* after = std::upper_bound(std::begin(ESCAPED_RANGES), std::end(ESCAPED_RANGES), codePoint,
                                         [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != std::begin(ESCAPED_RANGES) && codePoint <= std::prev(after)->last;
}

// The code point of the well-formed UTF-8 sequence at text[at], with its
// length; 0 for anything else.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint >= least && codePoint <= 0x10FFFF && !surrogate ? length : 0;
}

bool IsPlainAscii(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

size_t EscapedCharacterAt(std::string_view text, size_t at, char32_t& codePoint) {
    const size_t length = DecodeUtf8(text, at, codePoint);
    return length > 0 && IsEscaped(codePoint) ? length : 0;
}

void AppendCodePointEscape(std::string& out, char32_t codePoint) {
    const int digits = codePoint > 0xFFFF ? 8 : 4;
    out.append(digits == 8 ? "\\U" : "\\u");
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(HEX_DIGITS[(codePoint >> shift) & 0x0F]);
}

void AppendShownText(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII, nearly all a device ID or address holds, goes in runs.
        size_t end = i;
        while (end < text.size() && IsPlainAscii(static_cast<uint8_t>(text[end]))) ++end;
        out.append(text.data() + i, end - i);
        if (end == text.size()) return;
        i = end;
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte >= 0x80) {
            char32_t codePoint = 0;
            if (const size_t length = EscapedCharacterAt(text, i, codePoint); length > 0) {
                AppendCodePointEscape(out, codePoint);
                i += length;
            } else {
                out.push_back(static_cast<char>(byte));
                ++i;
            }
            continue;
        }
        switch (byte) {
            case '\r': out.append("\\r"); break;
            case '\n': out.append("\\n"); break;
            case '\t': out.append("\\t"); break;
            default:
                out.append("\\x").push_back(HEX_DIGITS[byte >> 4]);
                out.push_back(HEX_DIGITS[byte & 0x0F]);
        }
        ++i;
    }
}

std::string ShownText(std::string_view text) {
    std::string out;
    // Enough when nothing is escaped; each escape makes the string longer.
    out.reserve(text.size());
    AppendShownText(out, text);
    return out;
}

}  // namespace jrv
