// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "codec/field_readers.h"
#include "codec/field_writers.h"
#include "test_bytes.h"

namespace jrv {
namespace {

using test::Bytes;
using test::ToBytes;

template <typename Write>
Bytes Written(Write write) {
    PacketPtr buffer(NewPacketBuffer());
    write(*buffer);
    return ToBytes(*buffer);
}

struct RemainingLengthCase {
    uint32_t value;
    size_t bytes;
};

class RemainingLengthTest : public testing::TestWithParam<RemainingLengthCase> {};

TEST_P(RemainingLengthTest, WritesTheGroupCountAndReadsBackWithinFourBytes) {
    const auto [value, size] = GetParam();
    const Bytes bytes = Written([&](PacketBuffer& b) { WriteRemainingLength(b, value); });
    ASSERT_EQ(bytes.size(), size);
    PacketBuffer view = MakePacketView(bytes);
    uint32_t read = 0;
    // The writer does produce a fifth byte for 268435456, but the reader stops at four, so that
    // value can be written and not read back.
    if (size <= 4) {
        ASSERT_EQ(ReadRemainingLength(view, read), 0);
        EXPECT_EQ(read, value);
        EXPECT_EQ(view.readPos, size);
    } else {
        EXPECT_EQ(ReadRemainingLength(view, read), -1);
    }
}

// Each group carries seven bits, so the size grows at 2^7, 2^14, 2^21 and 2^28. The values stand
// on both sides of each step, such as 127 with one byte and 128 with two.
INSTANTIATE_TEST_SUITE_P(Boundaries, RemainingLengthTest,
                         testing::Values(RemainingLengthCase{0, 1}, RemainingLengthCase{127, 1},
                                         RemainingLengthCase{128, 2}, RemainingLengthCase{16383, 2},
                                         RemainingLengthCase{16384, 3}, RemainingLengthCase{2097151, 3},
                                         RemainingLengthCase{2097152, 4}, RemainingLengthCase{268435455, 4},
                                         RemainingLengthCase{268435456, 5}),
                         [](const auto& info) { return std::to_string(info.param.value); });

TEST(FieldWritersTest, EncodeAsTheWireFormatSays) {
    // 300 is 2 × 128 + 44. The low group goes first with its continuation bit set, 44 + 128 =
    // 0xAC, and then 0x02.
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteRemainingLength(b, 300); }), (Bytes{0xAC, 0x02}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteRemainingLength(b, 128); }), (Bytes{0x80, 0x01}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteString(b, ""); }), (Bytes{0x00, 0x00}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteString(b, "JRV"); }), (Bytes{0x00, 0x03, 'J', 'R', 'V'}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteUint16(b, 0x1234); }), (Bytes{0x12, 0x34}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteUint32(b, 0x01020304); }), (Bytes{0x01, 0x02, 0x03, 0x04}));
    // Floats go out lowest byte first, unlike the integers above: 1.0f has the bits 0x3F800000 and
    // is written 00 00 80 3F.
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteRawFloat(b, 1.0f); }), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(Written([](PacketBuffer& b) { WriteRawFloat(b, 0.5f); }), (Bytes{0x00, 0x00, 0x00, 0x3F}));
}

TEST(FieldReadersTest, RemainingLengthAcceptsFourBytesAndNonMinimalForms) {
    uint32_t value = 0;
    const Bytes largest{0xFF, 0xFF, 0xFF, 0x7F};
    PacketBuffer view = MakePacketView(largest);
    ASSERT_EQ(ReadRemainingLength(view, value), 0);
    EXPECT_EQ(value, 268435455u);

    // The continuation bit in the fourth byte is already enough for the refusal, whatever the
    // fifth holds.
    const Bytes fiveBytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    view = MakePacketView(fiveBytes);
    EXPECT_EQ(ReadRemainingLength(view, value), -1);

    // Zero spelled with two bytes where one would do. It is accepted, so the length of the field
    // cannot be worked out from its value.
    const Bytes nonMinimalZero{0x80, 0x00};
    view = MakePacketView(nonMinimalZero);
    ASSERT_EQ(ReadRemainingLength(view, value), 0);
    EXPECT_EQ(value, 0u);

    // The continuation bit promises another byte, but the data ends here.
    const Bytes cutShort{0x80};
    view = MakePacketView(cutShort);
    EXPECT_EQ(ReadRemainingLength(view, value), -1);
}

TEST(FieldReadersTest, FixedWidthReadersLeaveTheCursorOnFailure) {
    const Bytes three{0x12, 0x34, 0x56};
    PacketBuffer view = MakePacketView(three);
    uint32_t wide = 0;
    EXPECT_EQ(ReadUint32(view, wide), -1);
    EXPECT_EQ(view.readPos, 0u);
    float number = 5;
    EXPECT_EQ(ReadRawFloat(view, number), -1);
    // The float is set to 0 even though the read failed, so the 5 from before must not be relied
    // on after an error.
    EXPECT_EQ(number, 0.0f);
    std::vector<uint8_t> block;
    EXPECT_EQ(ReadBytes(view, block, 4), -1);
    EXPECT_EQ(view.readPos, 0u);

    // Works only because the failed reads left the cursor at 0: the two-byte read gets the first
    // two bytes, and the single byte left over is 0x56.
    uint16_t half = 0;
    ASSERT_EQ(ReadUint16(view, half), 0);
    EXPECT_EQ(half, 0x1234);
    uint8_t byte = 0;
    ASSERT_EQ(ReadByte(view, byte), 0);
    EXPECT_EQ(byte, 0x56);
    EXPECT_EQ(ReadByte(view, byte), -1);
    EXPECT_EQ(view.readPos, 3u);
}

TEST(FieldReadersTest, ReadsBigEndianIntegersFloatsStringsAndBlocks) {
    // In order: a big-endian integer, the float 0x3FC00000 (1.5) lowest byte first, a string with
    // its two-byte length, and two raw bytes. The raw block has no length of its own, so the
    // caller has to pass the count.
    const Bytes bytes = Bytes{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x02, 'A', 'B', 0xAA, 0xBB};
    PacketBuffer view = MakePacketView(bytes);
    uint32_t wide = 0;
    ASSERT_EQ(ReadUint32(view, wide), 0);
    EXPECT_EQ(wide, 0x01020304u);
    float number = 0;
    ASSERT_EQ(ReadRawFloat(view, number), 0);
    EXPECT_EQ(number, 1.5f);
    // The old contents here and in block show that the readers replace what the target held and do
    // not append to it.
    std::string text = "old";
    ASSERT_EQ(ReadString(view, text), 0);
    EXPECT_EQ(text, "AB");
    std::vector<uint8_t> block{9};
    ASSERT_EQ(ReadBytes(view, block, 2), 0);
    EXPECT_EQ(block, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(view.readPos, view.writePos);
}

TEST(FieldReadersTest, StringShorterThanItsLengthFails) {
    // The length announces 5 characters and only 2 follow.
    const Bytes bytes{0x00, 0x05, 'A', 'B'};
    PacketBuffer view = MakePacketView(bytes);
    std::string text;
    EXPECT_EQ(ReadString(view, text), -1);
}

TEST(PacketTimeTest, ReadsAValidTime) {
    const Bytes bytes{0x10, 0x07, 0x05, 0x0C, 0x1E, 0x2D};
    PacketBuffer view = MakePacketView(bytes);
    PacketTime time;
    ASSERT_EQ(ReadPacketTime(view, &time), 0);
    // The year byte counts from 2000, so 0x10 gives 2016.
    EXPECT_EQ(time.year, 2016);
    EXPECT_EQ(time.month, 7);
    EXPECT_EQ(time.day, 5);
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.second, 45);
    EXPECT_EQ(ReadPacketTime(view, nullptr), -1);
}

// The fields are checked as they are read, and the cursor stays just behind the byte that was
// refused: month 13 is the second byte, so 2 bytes are used up. Unlike the fixed-width readers, a
// failed time read does not put the cursor back.
TEST(PacketTimeTest, RejectsEachFieldOutOfRangeAndStopsAtTheBadByte) {
    struct Case {
        Bytes bytes;
        uint32_t consumed;
    };
    const Case cases[] = {
        {{0x00, 0x07, 0x05, 0x0C, 0x1E, 0x2D}, 1},  // year byte 0
        {{0x10, 0x0D, 0x05, 0x0C, 0x1E, 0x2D}, 2},  // month 13
        {{0x10, 0x07, 0x00, 0x0C, 0x1E, 0x2D}, 3},  // day 0
        {{0x10, 0x07, 0x20, 0x0C, 0x1E, 0x2D}, 3},  // day 32
        {{0x10, 0x07, 0x05, 0x18, 0x1E, 0x2D}, 4},  // hour 24
        {{0x10, 0x07, 0x05, 0x0C, 0x3C, 0x2D}, 5},  // minute 60
        {{0x10, 0x07, 0x05, 0x0C, 0x1E, 0x3C}, 6},  // second 60
        {{0x10, 0x07, 0x05}, 3},                    // cut short
    };
    for (const Case& c : cases) {
        PacketBuffer view = MakePacketView(c.bytes);
        // Filled with valid values first, so that a year of 0 afterwards proves that the failed
        // read cleared it.
        PacketTime time{2000, 1, 1, 1, 1, 1};
        EXPECT_EQ(ReadPacketTime(view, &time), -1);
        EXPECT_EQ(view.readPos, c.consumed);
        EXPECT_EQ(time.year, 0);  // a cleared record
    }
}

}  // namespace
}  // namespace jrv
