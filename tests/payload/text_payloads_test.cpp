// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "payload/leading_integer.h"
#include "payload/text_payloads.h"

namespace jrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes written so far, up to writePos, so the result does not depend on the packet
// staying alive. A null packet becomes an empty vector, which is how the tests below recognise
// refused input.
Bytes Of(const PacketPtr& packet) { return packet ? Bytes(packet->data, packet->data + packet->writePos) : Bytes{}; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// 2016-07-05 12:30:45 with one byte per field and the year counted from 2000: 2016 gives 16, or
// 0x10.
const Bytes TIME_20160705123045{0x10, 0x07, 0x05, 0x0C, 0x1E, 0x2D};

// The second byte is the length of everything after it. In the first packet 0x0D is 13: flags,
// data type, two length bytes and nine bytes of text. In the second, 0x0B is 11, with the text "7"
// behind its own two-byte length and 258 as 0x01 0x02, both placed before the data type.
TEST(TextPayloadsTest, DelimitedTextGoesOutAsTyped) {
    EXPECT_EQ(Of(PacketSaveDelimited(std::nullopt, std::nullopt, "ab1,2;3,4")),
              Concat({{0x80, 0x0D, 0x00, 0x05, 0x00, 0x09}, Text("ab1,2;3,4")}));
    EXPECT_EQ(Of(PacketSaveDelimited(std::string_view("7"), std::string_view("258"), "ab")),
              Concat({{0x80, 0x0B, 0xC0, 0x00, 0x01, '7', 0x01, 0x02, 0x05, 0x00, 0x02}, Text("ab")}));
}

TEST(TextPayloadsTest, MessageNumberZeroOrLettersMeansNone) {
    // 65536 belongs here because message numbers keep their low 16 bits, which leaves 0.
    for (std::string_view number : {"0", "abc", "", "65536"}) {
        const Bytes packet = Of(PacketSaveDelimited(std::nullopt, number, "ab"));
        // Stops the test before packet[2] is read from a packet that was not built.
        ASSERT_GE(packet.size(), 3u);
        EXPECT_EQ(packet[2], 0x00) << number;  // flags: neither option
    }
}

// The time stands between the data type and the text length, which raises the remaining length to
// 12: 1 + 1 + 6 + 2 + 2.
TEST(TextPayloadsTest, DelimitedWithTimeWritesTheSixTimeBytes) {
    EXPECT_EQ(Of(PacketSaveDelimitedWithTime(std::nullopt, std::nullopt, "ab", std::string_view("20160705123045"))),
              Concat({{0x80, 0x0C, 0x00, 0x06}, TIME_20160705123045, {0x00, 0x02}, Text("ab")}));
}

// The year 2300 is 300 after 2000, and a byte keeps 300 - 256 = 44. The other fields go out as 99
// each. Offset 4 skips type, length, flags and data type.
TEST(TextPayloadsTest, TimeFieldsAreWrittenWithoutRangeChecks) {
    const Bytes packet = Of(PacketSaveDelimitedWithTime(std::nullopt, std::nullopt, "", std::string_view("23009999999999")));
    EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 10), (Bytes{44, 99, 99, 99, 99, 99}));
}

TEST(TextPayloadsTest, NoTimeTextMeansTheCurrentLocalTime) {
    // A missing time, an empty one and one that is too short must all fall back to the clock.
    for (OptionalText time : {OptionalText{}, OptionalText{""}, OptionalText{"2016"}}) {
        // Readings on both sides of the call bracket the moment the packet was built, so a slow
        // run does not fail the test.
        const std::time_t before = std::time(nullptr);
        const Bytes packet = Of(PacketSaveDelimitedWithTime(std::nullopt, std::nullopt, "", time));
        const std::time_t after = std::time(nullptr);
        std::tm written{};
        // The packet counts years from 2000 and months from 1, while std::tm counts years from
        // 1900 and months from 0.
        written.tm_year = packet[4] + 100;
        written.tm_mon = packet[5] - 1;
        written.tm_mday = packet[6];
        written.tm_hour = packet[7];
        written.tm_min = packet[8];
        written.tm_sec = packet[9];
        // A negative value lets mktime work out whether daylight saving time applies; 0 could
        // shift the result by an hour in summer.
        written.tm_isdst = -1;
        const std::time_t when = std::mktime(&written);
        EXPECT_GE(when, before - 1);
        EXPECT_LE(when, after + 1);
    }
}

// Returns the packet from its point count onwards. An accepted text without points still gives the
// two count bytes, so an empty result means that the text was refused.
Bytes Points(std::string_view floats) {
    const Bytes packet = Of(PacketSaveFloatsWithTime(std::nullopt, std::nullopt, floats, std::string_view("20160705123045")));
    if (packet.empty()) return {};
    // The remaining length takes a varying number of bytes, each with its top bit set except the
    // last. Three points need one byte, so the count starts at offset 10; a thousand points need
    // two, which moves it to 11.
    size_t start = 1;
    while (packet[start] & 0x80) ++start;  // the remaining-length bytes
    start += 1 + 2 + 6;                    // its last byte, flags and data type, time
    return Bytes(packet.begin() + static_cast<std::ptrdiff_t>(start), packet.end());
}

// Each point takes six bytes: the stream number with its high byte first, then the float with its
// low byte first. 0.5 is 0x3F000000 and so goes out as 00 00 00 3F.
TEST(FloatPayloadTest, TheExampleGivesThreePoints) {
    const float minus09 = -0.9f;
    uint32_t bits = 0;
    // -0.9 has no exact binary form, so its bits are taken from the float itself. The shifts then
    // give the low byte first whatever the byte order of the machine.
    std::memcpy(&bits, &minus09, 4);
    const Bytes expected = Concat({{0x00, 0x03},
                                   {0x00, 0x01, 0x00, 0x00, 0x00, 0x3F},
                                   {0x00, 0x64, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)},
                                   {0x00, 0x02, 0x00, 0x00, 0x00, 0x41}});
    EXPECT_EQ(Points(FLOAT_TEXT_EXAMPLE), expected);
    // A semicolon after the last entry adds no fourth point.
    EXPECT_EQ(Points("1,0.5;100,-0.9;2,8;"), expected);
    const Bytes whole = Of(PacketSaveFloatsWithTime(std::nullopt, std::nullopt, FLOAT_TEXT_EXAMPLE, std::string_view("20160705123045")));
    // 0x1C is 28: flags, data type, six time bytes, two count bytes and three points of six bytes.
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 4), (Bytes{0x80, 0x1C, 0x00, 0x07}));
}

// One bad entry refuses the whole text, even after a good one, as "1,0.5;;2,1" shows. The count is
// compared for accepted rows alone, because a refused text leaves no bytes to read it from.
TEST(FloatPayloadTest, GrammarAcceptsAndRefusesAsTyped) {
    struct Case {
        const char* text;
        bool accepted;
        uint16_t count;
    };
    const Case cases[] = {
        {"", true, 0},
        {"1, 0.5", true, 1},          // blank after the comma
        {" 1,0.5", true, 1},          // blank before the integer
        {"1,0.5,7", true, 1},         // the rest of an entry is ignored
        {"1,0.5 junk;2,1", true, 2},
        {"1 ,0.5", false, 0},         // blank before the comma
        {"10.5", false, 0},           // no comma
        {";1,0.5", false, 0},
        {"1,0.5;;2,1", false, 0},
        {"   ", false, 0},
        {"1,x", false, 0},
    };
    for (const Case& c : cases) {
        const Bytes points = Points(c.text);
        EXPECT_EQ(!points.empty(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(points[0] << 8 | points[1], c.count) << c.text;
        }
    }
}

// 65536 becomes 0 and 65539 becomes 3; neither is refused.
TEST(FloatPayloadTest, StreamNumbersKeepTheirLowSixteenBits) {
    EXPECT_EQ(Points("65536,1;65539,1"),
              (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x03, 0x00, 0x00, 0x80, 0x3F}));
}

TEST(FloatPayloadTest, KeepsTheFirstThousandPointsButChecksEveryEntry) {
    std::string text;
    // Entries 0 to 1000 make 1001, so the entry numbered 1000 is the one to be left out and 999
    // the last to be kept.
    for (int i = 0; i < 1001; ++i) text += std::to_string(i) + ",1;";
    const Bytes points = Points(text);
    ASSERT_EQ(points.size(), 2u + 6 * 1000);
    EXPECT_EQ(points[0] << 8 | points[1], 1000);
    EXPECT_EQ(points[2 + 6 * 999] << 8 | points[2 + 6 * 999 + 1], 999);

    // The bad entry lies beyond the thousand that are kept and still refuses the text, so parsing
    // must not stop at the limit.
    EXPECT_TRUE(Points(text + "x").empty());
}

TEST(LeadingIntegerTest, FollowsTheTextToIntegerRule) {
    EXPECT_EQ(ParseLeadingInteger("  42abc"), 42);
    EXPECT_EQ(ParseLeadingInteger("-1"), -1);
    EXPECT_EQ(ParseLeadingInteger("+7"), 7);
    EXPECT_EQ(ParseLeadingInteger("abc"), 0);
    EXPECT_EQ(ParseLeadingInteger(""), 0);
    // A number too large for 64 bits stays at the maximum instead of wrapping round.
    EXPECT_EQ(ParseLeadingInteger("99999999999999999999999"), INT64_MAX);
    // The low 16 bits of 65537 are 1, so the message number wraps where the integer itself does
    // not.
    EXPECT_EQ(MessageNumberFromText("65537"), 1);
}

}  // namespace
}  // namespace jrv
