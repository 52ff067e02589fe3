// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Connections that never speak, at the device limit: the oldest one silent
// for longer than the grace (shortened here from 5 s) gives its place to a
// new connection; one that has sent anything keeps its place, and below the
// limit nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "server/server_texts.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

constexpr size_t LIMIT = 5;
constexpr auto GRACE = std::chrono::milliseconds(200);

class SilentEvictionTest : public ServerFixture {
protected:
    SilentEvictionTest() {
        socket.SetMaxClients(LIMIT);
        socket.SetSilentGrace(GRACE);
    }

    // The transport has no clock to move: the silent ones grow old for real.
    static void OutlastGrace() { std::this_thread::sleep_for(GRACE + std::chrono::milliseconds(50)); }

    size_t EvictionCount() {
        std::lock_guard guard(lock);
        return static_cast<size_t>(std::ranges::count_if(entries, [](const std::string& entry) {
            return entry.find(SILENT_EVICTED_TEXT) != std::string::npos;
        }));
    }
    std::string Evicted(const TestDevice& device) const {
        return std::string(DROPPED_DEVICE) + " [" + device.Where() + "] -- " + std::string(SILENT_EVICTED_TEXT);
    }
};

TEST_F(SilentEvictionTest, AtTheLimitTheOldestSilentConnectionMakesRoom) {
    TestDevice talker;  // the oldest of all, but it has spoken
    ConnectAs(talker, "talker");
    TestDevice silent[LIMIT - 1];
    for (auto& device : silent) Connect(device);
    OutlastGrace();

    TestDevice fresh;
    ConnectAs(fresh, "fresh");  // takes entries 2 and 3
    EXPECT_EQ(WaitEntry(2).find(Evicted(silent[0])), 0u) << WaitEntry(2);
    EXPECT_NE(WaitEntry(3).find("fresh"), std::string::npos) << WaitEntry(3);
    EXPECT_TRUE(silent[0].WaitClosed());

    // Speaking late keeps a place too.
    ASSERT_TRUE(silent[1].Send(ConnectPacket("late")));
    ASSERT_EQ(silent[1].Read(4), (std::vector<uint8_t>{0x20, 0x02, 0x00, 0x00}));
    WaitEntry(4);
    TestDevice second;
    const size_t before = EntryCount();
    ASSERT_TRUE(second.Connect(port));
    EXPECT_EQ(WaitEntry(before + 1).find(Evicted(silent[2])), 0u) << WaitEntry(before + 1);
    EXPECT_TRUE(silent[2].WaitClosed());
    ASSERT_TRUE(second.Send(ConnectPacket("second")));
    EXPECT_EQ(second.Read(4), (std::vector<uint8_t>{0x20, 0x02, 0x00, 0x00}));

    EXPECT_TRUE(NothingBeforeAPingAnswer(talker));
    EXPECT_TRUE(NothingBeforeAPingAnswer(fresh));
    EXPECT_EQ(EvictionCount(), 2u);
}

// With no silent one old enough, the newcomer is refused as before.
TEST_F(SilentEvictionTest, WithNoSilentConnectionPastTheGraceTheNewOneIsRefused) {
    TestDevice talkers[LIMIT];
    for (size_t i = 0; i < LIMIT; ++i) ConnectAs(talkers[i], "talker" + std::to_string(i));
    OutlastGrace();
    TestDevice refused;
    ASSERT_TRUE(refused.Connect(port));
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_NE(WaitEntry(LIMIT + 1).find(REFUSED_CONNECTION), std::string::npos) << WaitEntry(LIMIT + 1);
    for (auto& talker : talkers) EXPECT_TRUE(NothingBeforeAPingAnswer(talker));
    EXPECT_EQ(EvictionCount(), 0u);
}

TEST_F(SilentEvictionTest, BelowTheLimitSilentConnectionsStay) {
    TestDevice silent[LIMIT - 2];
    for (auto& device : silent) Connect(device);
    OutlastGrace();
    TestDevice fresh;
    ConnectAs(fresh, "fresh");
    EXPECT_NE(WaitEntry(1).find("fresh"), std::string::npos) << WaitEntry(1);
    EXPECT_EQ(OnServer([&] { return server->Devices().size(); }), LIMIT - 1);
    EXPECT_EQ(EvictionCount(), 0u);
}

}  // namespace
}  // namespace jrv::test
