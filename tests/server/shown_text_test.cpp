// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The one rule for text shown in log lines, rows and reports: which
// characters beyond ASCII are escaped, at the edges of the table's ranges.
#include <gtest/gtest.h>

#include <string>

#include "server/shown_text.h"

namespace jrv {
namespace {

// The UTF-8 of one code point.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(ShownTextTest, EscapesFormatSeparatorAndControlCharactersOnly) {
    struct Case {
        char32_t codePoint;
        const char* shown;  // nullptr: kept as it is
    };
    const Case cases[] = {
        {0x7F, "\\x7F"},        {0x80, "\\u0080"},       {0x9F, "\\u009F"},     {0xA0, nullptr},
        {0xAC, nullptr},        {0xAD, "\\u00AD"},       {0xAE, nullptr},       {0x05FF, nullptr},
        {0x0600, "\\u0600"},    {0x0605, "\\u0605"},     {0x0606, nullptr},     {0x200A, nullptr},
        {0x200B, "\\u200B"},    {0x200F, "\\u200F"},     {0x2010, nullptr},     {0x2027, nullptr},
        {0x2028, "\\u2028"},    {0x2029, "\\u2029"},     {0x202E, "\\u202E"},   {0x202F, nullptr},
        {0x2065, nullptr},      {0x2066, "\\u2066"},     {0x2069, "\\u2069"},   {0x206F, "\\u206F"},
        {0x2070, nullptr},      {0xFEFE, nullptr},       {0xFEFF, "\\uFEFF"},   {0xFFFB, "\\uFFFB"},
        {0xFFFC, nullptr},      {0x4E2D, nullptr},       {0x1D172, nullptr},    {0x1D173, "\\U0001D173"},
        {0x1D17A, "\\U0001D17A"}, {0xE0000, nullptr},    {0xE0001, "\\U000E0001"}, {0xE007F, "\\U000E007F"},
        {0xE0080, nullptr},     {0x10FFFF, nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = Utf8(c.codePoint);
        EXPECT_EQ(ShownText("<" + text + ">"), "<" + (c.shown != nullptr ? std::string(c.shown) : text) + ">")
            << std::hex << static_cast<uint32_t>(c.codePoint);
    }
}

TEST(ShownTextTest, BytesThatAreNoUtf8StayAsTheyAre) {
    // A lone continuation byte, a cut sequence, an overlong form of U+202E and a surrogate.
    for (const std::string bytes : {"\x85", "\xE2\x80", "\xF0\x82\x80\xAE", "\xED\xA0\x80", "\xC2"}) {
        EXPECT_EQ(ShownText("a" + bytes + "b"), "a" + bytes + "b");
    }
    EXPECT_EQ(ShownText("\xE2\x80\xAE\xE2\x80"), "\\u202E\xE2\x80");
}

}  // namespace
}  // namespace jrv
