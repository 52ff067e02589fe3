// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "codec/field_writers.h"
#include "codec/packet_buffer.h"

namespace jrv {
namespace {

TEST(PacketBufferTest, StartsEmptyWithOneMebibyte) {
    PacketPtr buffer(NewPacketBuffer());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->capacity, INITIAL_CAPACITY);
    EXPECT_EQ(buffer->writePos, 0u);
    EXPECT_EQ(buffer->readPos, 0u);
}

TEST(PacketBufferTest, GrowsByOneDoublingAndKeepsWrittenBytes) {
    PacketPtr buffer(NewPacketBuffer());
    for (uint8_t i = 0; i < 10; ++i) WriteByte(*buffer, i);
    // The 10 bytes in use plus one full capacity are 10 too many for the first size and fit after
    // one doubling.
    ASSERT_EQ(EnsureSpace(*buffer, INITIAL_CAPACITY), 0);
    EXPECT_EQ(buffer->capacity, 2 * INITIAL_CAPACITY);
    ASSERT_EQ(buffer->writePos, 10u);
    for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(buffer->data[i], i);
}

TEST(PacketBufferTest, NoGrowthWhenThereIsRoom) {
    PacketPtr buffer(NewPacketBuffer());
    uint8_t* before = buffer->data;
    EXPECT_EQ(EnsureSpace(*buffer, INITIAL_CAPACITY), 0);
    EXPECT_EQ(buffer->data, before);
    EXPECT_EQ(buffer->capacity, INITIAL_CAPACITY);
}

TEST(PacketBufferTest, GivesUpBeyondThirtyTwoBitSizesAndStaysUnchanged) {
    PacketPtr buffer(NewPacketBuffer());
    WriteByte(*buffer, 7);
    // In 32 bits, 1 + UINT32_MAX wraps to 0, which would pass for a fit.
    EXPECT_EQ(EnsureSpace(*buffer, UINT32_MAX), -1);
    EXPECT_EQ(buffer->capacity, INITIAL_CAPACITY);
    EXPECT_EQ(buffer->writePos, 1u);
    EXPECT_EQ(buffer->data[0], 7);
}

TEST(PacketBufferTest, ViewReadsReceivedBytesWithoutOwningThem) {
    const uint8_t bytes[] = {0xC0, 0x00};
    PacketBuffer view = MakePacketView(bytes);
    EXPECT_EQ(view.data, bytes);
    EXPECT_EQ(view.writePos, 2u);
    EXPECT_EQ(view.readPos, 0u);
}

}  // namespace
}  // namespace jrv
