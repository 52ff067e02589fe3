// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The full analysis: every example listing byte for byte, and the structured
// lines the listing is rendered from.
#include "analyser/packet_analyser.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "listing_cases.h"

namespace jrv {
namespace {

using test::Bytes;
using test::Hex;

// Holds the full analysis to exact texts and to the structured lines behind them. The shared
// examples go through each route to a listing: AnalysePacket in one call, AnalysePacketLines
// followed by StreamListing, and single parts cut from a laid-out line. All of these must give the
// same characters. Further tests fix the offsets, kinds and error texts of chosen lines, and the
// handling of a binary block of the largest size.
class ListingExampleTest : public testing::TestWithParam<test::ListingCase> {};

TEST_P(ListingExampleTest, ListsEveryByteAndTheFirstFault) {
    const test::ListingCase& example = GetParam();
    std::string listing;
    AnalysePacket(example.packet, listing);
    EXPECT_EQ(listing, test::JoinLines(example.lines));

    std::vector<ListingLine> lines;
    EXPECT_EQ(AnalysePacketLines(example.packet, lines), example.faulty ? -1 : 0);
    // The counts must match before the loop below, which relies on the fault being the last line.
    ASSERT_EQ(lines.size(), example.lines.size());
    // Only a listing that reports a fault has an error line, and then only as its last line.
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_FALSE(lines[i].IsError()) << i;
}

INSTANTIATE_TEST_SUITE_P(Examples, ListingExampleTest, testing::ValuesIn(test::ListingExamples()),
                         [](const auto& info) { return info.param.name; });

TEST(PacketAnalyserTest, ASecondAnalysisReplacesTheFirst) {
    std::string listing;
    AnalysePacket(Hex("40 01 05"), listing);
    // The same string is passed again without being cleared, so text left from the first packet
    // would show in the comparison.
    AnalysePacket(Hex("C0 00"), listing);
    EXPECT_EQ(listing, "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n");
}

TEST(PacketAnalyserTest, LinesCarryOffsetsKindsAndTexts) {
    // A push data with a zero-length device ID and one surplus byte.
    const Bytes packet = Hex("30 02 00 00 7F");
    std::vector<ListingLine> lines;
    ASSERT_EQ(AnalysePacketLines(packet, lines), -1);
    ASSERT_EQ(lines.size(), 6u);
    // Ranges are half open. The declared length 2 is used up by the device ID length at 2 to 4, so
    // the device ID and the data are both empty at 4 to 4, and the byte 7F at offset 4 falls to
    // the leftover line.
    const auto expect = [&](size_t i, uint32_t first, uint32_t end, LineKind kind, std::string_view label,
                            std::string_view value) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].first, first);
        EXPECT_EQ(lines[i].end, end);
        EXPECT_EQ(lines[i].kind, kind);
        EXPECT_EQ(lines[i].label, label);
        EXPECT_EQ(lines[i].value, value);
    };
    expect(0, 0, 1, LineKind::VALUE, "消息类型", "PushData消息");
    expect(1, 1, 2, LineKind::VALUE, "消息长度", "2");
    expect(2, 2, 4, LineKind::VALUE, "设备ID长度", "0");
    expect(3, 4, 4, LineKind::VALUE, "设备ID", "");
    expect(4, 4, 4, LineKind::VALUE, "数据", "[不打印二进制数据]");
    expect(5, 4, 5, LineKind::LEFTOVER, "", "");  // the surplus bytes, listed in the note
    EXPECT_FALSE(lines[3].HasBytes());
    EXPECT_EQ(LineErrorText(packet, lines[5]), "错误: 非完整JRV包，有剩余字节[0X7F ]");
    EXPECT_EQ(LineErrorText(packet, lines[2]), "");

    std::string byLine, whole;
    for (const ListingLine& line : lines) AppendListingLine(packet, line, byLine);
    RenderListing(packet, lines, whole);
    EXPECT_EQ(byLine, whole);
}

TEST(PacketAnalyserTest, ErrorLinesNameTheirFieldAndTheirText) {
    struct Case {
        const char* hex;
        LineKind kind;
        std::string_view label, value, error;
    };
    // The kind decides how label and value form the error text. MISSING puts its word before the
    // label, and MUST_BE sets the label before the required value. WRONG names the label if there
    // is no value, as for return code 0A, but the value alone if there is one, as for the empty
    // JSON object in the last case.
    const Case cases[] = {
        {"C0", LineKind::MISSING, "消息长度", "", "缺失消息长度"},
        {"10 05 00 03 6A 72 76", LineKind::MUST_BE, "协议描述", "JRV", "协议描述必须为JRV"},
        {"20 02 00 0A", LineKind::WRONG, "返回码", "", "错误返回码"},
        {"80 06 00 03 00 02 7B 7D", LineKind::WRONG, "json数据", "json格式2--数据流名称为空",
         "错误json格式2--数据流名称为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const Bytes packet = Hex(c.hex);
        std::vector<ListingLine> lines;
        AnalysePacketLines(packet, lines);
        const ListingLine& last = lines.back();
        EXPECT_EQ(last.kind, c.kind);
        EXPECT_EQ(last.label, c.label);
        EXPECT_EQ(last.value, c.value);
        EXPECT_EQ(LineErrorText(packet, last), c.error);
    }
}

TEST(PacketAnalyserTest, ListsALargestBinaryBlockWholeOnOneLine) {
    Bytes data(MAX_BINARY_DATA);
    // 131 is odd, so every run of 256 bytes holds each byte value once, starting 07, 8A, 0D. A
    // dropped or shifted byte therefore changes the text, which a constant fill would hide.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    cJSON* description = cJSON_Parse(R"({"ds_id":"d"})");
    const PacketPtr packet = PacketSaveBinary(std::nullopt, description, data, 0);
    // The tree is freed before the assertion, which would leave the function on failure and leak
    // it. The packet has been built by then.
    cJSON_Delete(description);
    ASSERT_TRUE(packet);

    const std::span<const uint8_t> bytes = PacketBytes(*packet);
    std::vector<ListingLine> lines;
    ASSERT_EQ(AnalysePacketLines(bytes, lines), 0);
    const ListingLine& block = lines.back();
    EXPECT_EQ(block.label, "Binary数据");
    EXPECT_EQ(block.end, bytes.size());
    EXPECT_EQ(block.end - block.first, MAX_BINARY_DATA);

    std::string listing;
    AnalysePacket(bytes, listing);
    // The listing prints the last offset inclusively while the line keeps a half-open end, hence
    // the minus 1. The hex text ends in a blank of its own, so the bracket follows it directly.
    const std::string expectedLast = "第 " + std::to_string(block.first) + " - " + std::to_string(block.end - 1) +
                                     " 字节 [ " + BytesToHexText(data) + "] // Binary数据 - [不打印二进制数据]\r\n";
    ASSERT_GE(listing.size(), expectedLast.size());
    EXPECT_TRUE(listing.ends_with(expectedLast));

    // Streamed in pieces, the listing is the same text.
    std::string streamed;
    size_t pieces = 0;
    StreamListing(bytes, lines, [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
    });
    EXPECT_EQ(streamed, listing);
    // If each line came as one piece at most, there could not be more pieces than lines. This
    // shows that a long line is handed out in parts and not built whole first.
    EXPECT_GT(pieces, lines.size());
}

TEST(PacketAnalyserTest, StreamedListingOfEveryExampleIsItsText) {
    for (const test::ListingCase& example : test::ListingExamples()) {
        std::vector<ListingLine> lines;
        AnalysePacketLines(example.packet, lines);
        std::string streamed;
        StreamListing(example.packet, lines, [&](std::string_view piece) { streamed += piece; });
        EXPECT_EQ(streamed, test::JoinLines(example.lines)) << example.name;
    }
}

// Any part of a line rendered alone is that part of the line's text: every
// cut at the edges of the hex run, inside a byte's "0XHH ", and in the note,
// for every example (leftover bytes listed in the note among them).
TEST(PacketAnalyserTest, EveryPartOfALineIsThatPartOfItsText) {
    for (const test::ListingCase& example : test::ListingExamples()) {
        std::vector<ListingLine> lines;
        AnalysePacketLines(example.packet, lines);
        for (const ListingLine& line : lines) {
            std::string whole;
            AppendListingLine(example.packet, line, whole);
            const ListingLineLayout layout = LayOutListingLine(example.packet, line);
            // The layout must know the length of the text before any of it is rendered, as callers
            // choose their offsets by it.
            ASSERT_EQ(layout.Size(), whole.size()) << example.name;
            for (size_t from = 0; from <= whole.size(); ++from) {
                // A listed byte takes five characters with its blank, so lengths 1 and 4 can stay
                // inside one while 7 reaches into the next. From a later start these run past the
                // end, where the part must stop as substr does; at the very end it must be empty.
                for (const size_t length : {size_t{0}, size_t{1}, size_t{4}, size_t{7}, whole.size()}) {
                    // The text already in the string shows that the part is appended and does not
                    // replace it.
                    std::string part = "kept ";
                    AppendListingLinePart(layout, from, from + length, part);
                    ASSERT_EQ(part, "kept " + whole.substr(from, length)) << example.name << " from " << from;
                }
            }
        }
    }
}

}  // namespace
}  // namespace jrv
