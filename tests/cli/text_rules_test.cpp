// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The command line's text rules in isolation: LF line ends across written
// pieces, and which bytes are UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser/line_ends.h"
#include "cli/argument_text.h"

namespace jrv {
namespace {

std::string Written(bool keepCrLf, const std::vector<std::string>& pieces) {
    std::string out;
    {
        LineEndWriter writer(keepCrLf, [&out](std::string_view piece) { out += piece; });
        for (const std::string& piece : pieces) writer.Write(piece);
    }
    return out;
}

TEST(LineEndWriterTest, TurnsCrLfIntoLfWhereverThePiecesSplit) {
    struct Case {
        std::vector<std::string> pieces;
        std::string lf;
    };
    const Case cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},
        {{"a\r", "\nb\r", "\n"}, "a\nb\n"},       // CR and LF in different pieces
        {{"a\r", "", "\n"}, "a\n"},               // an empty piece between them
        {{"a\rb\r"}, "a\rb\r"},                   // a CR without LF stays, also at the end
        {{"a\r", "b"}, "a\rb"},
        {{"\r\r\n"}, "\r\n"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& piece : c.pieces) joined += piece;
        EXPECT_EQ(Written(false, c.pieces), c.lf) << joined;
        EXPECT_EQ(Written(true, c.pieces), joined);
    }
}

TEST(Utf8Test, AcceptsUtf8AndRefusesEverythingElse) {
    for (const char* good : {"", "abc", "设备", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsValidUtf8(good)) << good;
    for (const char* bad : {"\xC9\xE8\xB1\xB8",  // GBK
                            "\xC0\x80",          // overlong NUL
                            "\xE0\x80\xAF",      // overlong slash
                            "\xED\xA0\x80",      // a surrogate
                            "\xF4\x90\x80\x80",  // past U+10FFFF
                            "\xE8\xAE",          // cut short
                            "\x80", "\xFF"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace jrv
