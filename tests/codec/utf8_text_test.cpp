// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string_view>

#include "codec/utf8_text.h"

namespace jrv {
namespace {

constexpr size_t NONE = std::string_view::npos;

TEST(Utf8TextTest, FirstInvalidByteOfEachKindOfFault) {
    struct Case {
        std::string_view text;
        size_t invalidAt;
    };
    const Case cases[] = {
        {"", NONE},
        {"ascii", NONE},
        {"\xE4\xB8\xAD\xE6\x96\x87", NONE},  // 中文
        {"\xF0\x9F\x98\x80", NONE},          // U+1F600
        {"\xF4\x8F\xBF\xBF", NONE},          // U+10FFFF
        {"a\x80", 1},                        // a lone continuation byte
        {"a\xC0\xAF", 1},                    // overlong '/'
        {"\xC1\xBF", 0},                     // overlong
        {"\xE0\x9F\xBF", 0},                 // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 0},             // overlong four-byte form
        {"ab\xED\xA0\x80", 2},               // a surrogate
        {"\xF4\x90\x80\x80", 0},             // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"x\xE4\xB8", 1},                    // cut off at the end
        {"\xE4\x41\xAD", 0},                 // a continuation byte missing
    };
    for (const Case& c : cases) EXPECT_EQ(FirstInvalidUtf8(c.text), c.invalidAt) << testing::PrintToString(c.text);
    EXPECT_EQ(Utf8SequenceLength(""), 0u);
    EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x98\x80!"), 4u);
}

}  // namespace
}  // namespace jrv
