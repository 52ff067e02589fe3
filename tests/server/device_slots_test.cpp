// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The device slots against a list: the same records in the same order after
// every step of long runs of connects and disconnects, each record where it
// was put for as long as it stays, and the slots given up taken again.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>

#include "server/device_slots.h"

namespace jrv::test {
namespace {

void ExpectSameOrder(const CDeviceSlots& slots, const std::list<SocketHandle>& reference) {
    ASSERT_EQ(slots.size(), reference.size());
    auto expected = reference.begin();
    for (const DeviceRecord& record : slots) {
        ASSERT_NE(expected, reference.end());
        ASSERT_EQ(record.socket, *expected);
        ++expected;
    }
    EXPECT_EQ(expected, reference.end());
}

TEST(DeviceSlotsTest, KeepsTheOrderOfConnectionAndEveryRecordInPlace) {
    std::mt19937 random(11);
    CDeviceSlots slots;
    std::list<SocketHandle> reference;
    std::map<SocketHandle, std::pair<DeviceSlot, const DeviceRecord*>> placed;
    SocketHandle next = 1;
    size_t mostSlots = 0;
    for (int step = 0; step < 4000; ++step) {
        // Up to about 300 at once, so blocks fill, empty and fill again.
        const bool add = reference.empty() || random() % 600 >= reference.size();
        if (add) {
            DeviceRecord record;
            record.socket = next;
            record.deviceId = "device " + std::to_string(next);  // beyond a string's inline room
            const DeviceSlot slot = slots.Add(std::move(record));
            placed[next] = {slot, &slots.At(slot)};
            reference.push_back(next++);
            mostSlots = std::max<size_t>(mostSlots, slot + 1);
        } else {
            auto victim = reference.begin();
            std::advance(victim, random() % reference.size());
            slots.Erase(placed.at(*victim).first);
            placed.erase(*victim);
            reference.erase(victim);
        }
        if (step % 101 == 0) {
            ExpectSameOrder(slots, reference);
            for (const auto& [socket, where] : placed) {
                ASSERT_EQ(&slots.At(where.first), where.second);
                ASSERT_EQ(where.second->socket, socket);
                ASSERT_EQ(where.second->deviceId, "device " + std::to_string(socket));
            }
        }
    }
    ExpectSameOrder(slots, reference);
    // Slots are taken again: never many more than the most records at once.
    EXPECT_LT(mostSlots, 400u);

    // Erasing while walking, as the idle check does: every second record goes.
    bool drop = true;
    for (auto at = slots.begin(); at != slots.end();) {
        at = drop ? slots.erase(at) : std::next(at);
        drop = !drop;
    }
    drop = true;
    for (auto at = reference.begin(); at != reference.end();) {
        at = drop ? reference.erase(at) : std::next(at);
        drop = !drop;
    }
    ExpectSameOrder(slots, reference);

    slots.clear();
    EXPECT_TRUE(slots.empty());
    EXPECT_EQ(slots.begin(), slots.end());
    const DeviceSlot again = slots.Add(DeviceRecord{});
    EXPECT_EQ(&slots.front(), &slots.At(again));
}

}  // namespace
}  // namespace jrv::test
