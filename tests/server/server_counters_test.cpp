// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The live figures count each packet by its first byte: a message type's own
// place, or the last place for a byte that names none.
#include <gtest/gtest.h>

#include "server/server_counters.h"

namespace jrv {
namespace {

TEST(ServerCountersTest, EachFirstByteCountsAtItsTypesPlaceOrTheLast) {
    for (size_t i = 0; i < MESSAGE_TYPES.size(); ++i) EXPECT_EQ(PacketKindOf(MESSAGE_TYPES[i].type), i);
    // Bytes beside the types, a type byte with low bits set among them, name none.
    for (const int byte : {0x00, 0x11, 0xC1, 0xCF, 0xF0, 0xFF}) {
        EXPECT_EQ(PacketKindOf(static_cast<uint8_t>(byte)), COUNTED_PACKET_KINDS - 1) << byte;
    }
}

}  // namespace
}  // namespace jrv
