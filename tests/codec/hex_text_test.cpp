// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>

#include "codec/hex_text.h"
#include "test_bytes.h"

namespace jrv {
namespace {

using test::Bytes;

TEST(BytesToHexTextTest, FiveCharactersPerByte) {
    EXPECT_EQ(BytesToHexText(Bytes{0x10, 0x0C, 0xFF}), "0X10 0X0C 0XFF ");
    EXPECT_EQ(BytesToHexText(Bytes{0xC0, 0x00}), "0XC0 0X00 ");
    EXPECT_EQ(BytesToHexText(Bytes{0x0A}), "0X0A ");
    EXPECT_EQ(BytesToHexText(Bytes{}), "");
}

TEST(BytesToHexTextTest, EveryLengthMatchesTheFormattedPrint) {
    // Lengths around the 64- and 16-byte blocks of the vector paths and their scalar tail.
    std::mt19937 random(5);
    for (size_t length = 0; length < 200; ++length) {
        Bytes bytes(length);
        std::string expected;
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
            char group[6];
            std::snprintf(group, sizeof group, "0X%02X ", b);
            expected += group;
        }
        ASSERT_EQ(BytesToHexText(bytes), expected) << length;
    }
}

TEST(BytesToHexTextTest, AppendKeepsWhatWasThere) {
    std::string text = "x[";
    AppendHexText(text, Bytes{0x01, 0x02});
    EXPECT_EQ(text, "x[0X01 0X02 ");
}

TEST(HexTextToBytesTest, AcceptsTheTolerantForms) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"c0 00", {0xC0, 0x00}},
        {"C000", {0xC0, 0x00}},
        {"0xc0 0x00", {0xC0, 0x00}},
        {"0XC0\r\n0X00", {0xC0, 0x00}},
        {"0 X12", {0x12}},        // "0X" goes after the blanks are gone
        {"0XC0 0X00 ", {0xC0, 0x00}},
        {"0X00 X1", {0x01}},      // "0X00X1": the second "0" starts a prefix
        {"", {}},
        {"    ", {}},
        {"0X", {}},
        {"0X0X", {}},
    };
    for (const Case& c : cases) {
        Bytes bytes{0x99};
        EXPECT_TRUE(HexTextToBytes(c.text, bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(HexTextToBytesTest, RefusesOddCountsAndNonDigits) {
    // A character other than a hexadecimal digit is refused like an odd count.
    for (const std::string text : {"0XC", "C", "C00", "1G", "G1", "C0\t00", "C0 00 Z", "00XAB", "0X00 X12", "中文"}) {
        Bytes bytes{0x99};
        EXPECT_FALSE(HexTextToBytes(text, bytes)) << text;
        EXPECT_TRUE(bytes.empty()) << text;
    }
}

// The rule written out literally: upper case, remove blanks, CR, LF, then every
// "0X" from left to right, then pairs of digits.
bool ReferenceHexTextToBytes(std::string text, Bytes& bytes) {
    bytes.clear();
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto removeAll = [](const std::string& s, const std::string& what) {
        std::string out;
        for (size_t i = 0; i < s.size();) {
            if (s.compare(i, what.size(), what) == 0) {
                i += what.size();
            } else {
                out += s[i++];
            }
        }
        return out;
    };
    for (const char* what : {" ", "\r", "\n", "0X"}) text = removeAll(text, what);
    if (text.size() % 2 != 0) return false;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(value(text[i]) << 4 | value(text[i + 1])));
    }
    return true;
}

TEST(HexTextToBytesTest, AgreesWithTheLiteralRuleOnRandomTexts) {
    std::mt19937 random(20261221);
    // Short texts rich in the removable and refused characters, and long ones
    // that are mostly digits, where the several-digit steps apply.
    struct Mix {
        std::string alphabet;
        int longest;
    };
    const Mix mixes[] = {{"00000XxXaAfF19 \r\n\tG", 24}, {"0123456789abcdefABCDEF000000000 X", 80}};
    for (const Mix& mix : mixes) {
        for (int round = 0; round < 20000; ++round) {
            std::string text;
            const int length = static_cast<int>(random() % mix.longest);
            for (int i = 0; i < length; ++i) text += mix.alphabet[random() % mix.alphabet.size()];
            Bytes expected, actual;
            const bool expectedOk = ReferenceHexTextToBytes(text, expected);
            ASSERT_EQ(HexTextToBytes(text, actual), expectedOk) << '"' << text << '"';
            ASSERT_EQ(actual, expected) << '"' << text << '"';
        }
    }
}

TEST(HexTextToBytesTest, ReadsNothingPastTheEndOfTheText) {
    // Sized exactly, so that AddressSanitizer sees a read past the last "0X00 ".
    const std::string_view ping = "0XC0 0X00 ";
    const std::vector<char> exact(ping.begin(), ping.end());
    Bytes bytes;
    ASSERT_TRUE(HexTextToBytes(std::string_view(exact.data(), exact.size()), bytes));
    EXPECT_EQ(bytes, (Bytes{0xC0, 0x00}));
}

TEST(HexTextToBytesTest, RoundTripsEveryByteValue) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    Bytes back;
    ASSERT_TRUE(HexTextToBytes(BytesToHexText(all), back));
    EXPECT_EQ(back, all);
}

}  // namespace
}  // namespace jrv
