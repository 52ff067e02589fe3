// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/wire_text.h"

namespace jrv {
namespace {

constexpr std::string_view WENDU_UTF8 = "温度";            // E6 B8 A9 E5 BA A6
constexpr std::string_view WENDU_GBK = "\xCE\xC2\xB6\xC8";  // the same two characters in GBK

TEST(WireTextTest, GbkIsTheDefaultAndAsciiPassesUnchanged) {
    EXPECT_EQ(DEFAULT_WIRE_ENCODING, WireEncoding::GBK);
    EXPECT_EQ(ToWireText("dev-1", WireEncoding::GBK), "dev-1");
    EXPECT_EQ(FromWireText("dev-1", WireEncoding::GBK), "dev-1");
}

TEST(WireTextTest, ChineseTextRoundTripsInBothEncodings) {
    EXPECT_EQ(ToWireText(WENDU_UTF8, WireEncoding::GBK), WENDU_GBK);
    EXPECT_EQ(FromWireText(WENDU_GBK, WireEncoding::GBK), WENDU_UTF8);
    EXPECT_EQ(ToWireText(WENDU_UTF8, WireEncoding::UTF8), WENDU_UTF8);
    EXPECT_EQ(FromWireText(WENDU_UTF8, WireEncoding::UTF8), WENDU_UTF8);
}

TEST(WireTextTest, EveryTypedCharacterIsEncodableInGbkMode) {
    // Characters outside GBK proper still have a GB18030 form, so nothing is lost.
    const std::string typed = "€😀ÿ";
    EXPECT_EQ(FromWireText(ToWireText(typed, WireEncoding::GBK), WireEncoding::GBK), typed);
}

TEST(WireTextTest, PrivateUseCharacterWithoutGbkFormIsOneQuestionMark) {
    EXPECT_EQ(ToWireText("a\uE78Db", WireEncoding::GBK), "a?b");
}

// The private-use characters the C library's GB18030 has no form for: a typed
// text holding one is refused by its callers, so each must be found.
TEST(WireTextTest, FindsTheFirstCharacterTheEncodingCannotHold) {
    std::vector<char32_t> unwritable;
    for (char32_t c = 0xE78D; c <= 0xE796; ++c) unwritable.push_back(c);
    for (char32_t c = 0xE816; c <= 0xE818; ++c) unwritable.push_back(c);
    for (const char32_t c : {0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864})
        unwritable.push_back(c);
    ASSERT_EQ(unwritable.size(), 24u);
    for (const char32_t c : unwritable) {
        // Three UTF-8 bytes: 1110xxxx 10xxxxxx 10xxxxxx.
        const std::string character{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                    static_cast<char>(0x80 | (c & 0x3F))};
        const std::string text = "温度" + character + "x";
        EXPECT_EQ(FindUnwritable(text, WireEncoding::GBK), 6u) << std::hex << static_cast<uint32_t>(c);
        EXPECT_EQ(FindUnwritable(text, WireEncoding::UTF8), std::string::npos);
        char name[8];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        EXPECT_EQ(CharacterName(text.substr(6)), name);
    }
    // Neighbours that have a form, characters outside GBK proper and ASCII fit.
    EXPECT_EQ(FindUnwritable("\uE78C\uE797\uE865€😀ÿ plain", WireEncoding::GBK), std::string::npos);
    // A byte that begins no UTF-8 sequence fits no encoding.
    EXPECT_EQ(FindUnwritable("A\xFF", WireEncoding::GBK), 1u);
    EXPECT_EQ(FindUnwritable("AB\xE6\xB8", WireEncoding::UTF8), 2u);
    EXPECT_EQ(CharacterName("\xFF"), "0XFF");
    EXPECT_EQ(CharacterName("😀"), "U+1F600");
}

TEST(WireTextTest, ShownTextEndsAtTheFirstZeroByte) {
    using namespace std::string_view_literals;
    EXPECT_EQ(FromWireText("JRV\0xyz"sv, WireEncoding::GBK), "JRV");
    EXPECT_EQ(FromWireText("\xCE\xC2\0\xB6\xC8"sv, WireEncoding::GBK), "温");
}

TEST(WireTextTest, UndecodableBytesBecomeReplacementCharacters) {
    EXPECT_EQ(FromWireText("A\xFF" "B", WireEncoding::UTF8), "A\uFFFD" "B");
    EXPECT_EQ(FromWireText("A\xFF" "B", WireEncoding::GBK), "A\uFFFD" "B");
    EXPECT_EQ(FromWireText("A\xCE", WireEncoding::GBK), "A\uFFFD");  // cut off after a lead byte
    EXPECT_EQ(FromWireText("\xE6\xB8", WireEncoding::UTF8), "\uFFFD\uFFFD");
}

// A well-formed four-byte sequence the table does not map is one character:
// decoding resumes after its four bytes, so what follows stays intact.
TEST(WireTextTest, AnUnmappedFourByteSequenceIsOneReplacementCharacter) {
    const std::string unmapped = "\x82\x35\x91\x34", u20000 = "\x95\x32\x82\x36";
    EXPECT_EQ(FromWireText(unmapped + u20000 + u20000, WireEncoding::GBK), "\uFFFD\U00020000\U00020000");
    EXPECT_EQ(FromWireText("A" + unmapped + "B", WireEncoding::GBK), "A\uFFFD" "B");
    // Not a four-byte form (a digit where a lead byte must stand): byte by byte.
    EXPECT_EQ(FromWireText("\x82\x35\x31\x34", WireEncoding::GBK), "\uFFFD" "514");
}

TEST(WireTextTest, InvalidTypedBytesGoOutAsQuestionMarks) {
    EXPECT_EQ(ToWireText("A\xFF", WireEncoding::GBK), "A?");
    EXPECT_EQ(ToWireText("A\xFF", WireEncoding::UTF8), "A?");
}

TEST(WireTextTest, ParsesTheEncodingNames) {
    WireEncoding encoding = WireEncoding::GBK;
    EXPECT_TRUE(ParseWireEncoding("utf-8", encoding));
    EXPECT_EQ(encoding, WireEncoding::UTF8);
    EXPECT_TRUE(ParseWireEncoding("GBK", encoding));
    EXPECT_EQ(encoding, WireEncoding::GBK);
    EXPECT_FALSE(ParseWireEncoding("latin1", encoding));
    EXPECT_EQ(WireEncodingName(WireEncoding::UTF8), "utf-8");
}

}  // namespace
}  // namespace jrv
