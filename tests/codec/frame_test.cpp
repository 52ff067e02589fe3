// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "codec/frame.h"
#include "codec/frame_length.h"
#include "test_bytes.h"

namespace jrv {
namespace {

using test::Bytes;

TEST(CheckFrameTest, ClassifiesTheStreamFront) {
    struct Case {
        Bytes bytes;
        int expected;
    };
    // The result counts the type byte and the length field too: 40 01 05 gives 1 + 1 + 1 = 3, and
    // the 0xC0 behind it is left for the next packet.
    const Case cases[] = {
        {{}, FRAME_INCOMPLETE},
        {{0xC0}, FRAME_INCOMPLETE},
        {{0xC0, 0x00}, 2},
        {{0x30, 0x05, 0x00}, FRAME_INCOMPLETE},
        {{0x30, 0x80}, FRAME_INCOMPLETE},
        {{0x30, 0xFF, 0xFF, 0xFF}, FRAME_INCOMPLETE},
        {{0x30, 0xFF, 0xFF, 0xFF, 0xFF}, FRAME_MALFORMED},
        {{0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, FRAME_MALFORMED},
        {{0xC0, 0x00, 0xD0, 0x00}, 2},             // two packets: the first only
        {{0x40, 0x01, 0x05, 0xC0}, 3},
        {{0x00, 0x00}, 2},                          // the type byte is not examined
        {{0x30, 0x80, 0x00}, 3},                    // non-minimal zero length
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFrame(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(CheckFrameTest, AnnouncedLengthIsKnownFromTheLengthFieldAlone) {
    struct Case {
        Bytes bytes;
        int64_t expected;
    };
    // 0xB8 0x17 is 56 + 23 × 128 = 3000, and the type byte and two length bytes add 3.
    const Case cases[] = {
        {{}, 0},
        {{0x30}, 0},
        {{0x30, 0x80}, 0},
        {{0xC0, 0x00}, 2},
        {{0x30, 0xB8, 0x17}, 3 + 3000},  // the body has not come yet
        {{0x30, 0xFF, 0xFF, 0xFF, 0x7F}, int64_t{MAX_FRAME_LENGTH}},
        {{0x30, 0xFF, 0xFF, 0xFF}, 0},
        {{0x30, 0xFF, 0xFF, 0xFF, 0xFF}, FRAME_MALFORMED},
        {{0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, FRAME_MALFORMED},
    };
    for (const Case& c : cases) EXPECT_EQ(AnnouncedFrameLength(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(CheckFrameTest, LongPacketIsWholeOnlyWithItsLastByte) {
    Bytes packet{0x30, 0xB8, 0x17};  // remaining length 3000
    packet.resize(3 + 3000, 0xAB);
    EXPECT_EQ(CheckFrame(std::span(packet).first(packet.size() - 1)), FRAME_INCOMPLETE);
    EXPECT_EQ(CheckFrame(packet), 3003);
}

}  // namespace
}  // namespace jrv
