// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CServerLog's one way in: entries kept in a turn get their stamp, and the
// turn reaches the listeners in order, each large entry in a batch of its own,
// released once with its last batch; facts go with their entries.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "server/server_log.h"

namespace jrv::test {
namespace {

constexpr std::time_t MOMENT = 1767608430;

// The stamp of MOMENT in local time, as strftime writes it.
std::string StampOfMoment() {
    std::tm local{};
    localtime_r(&MOMENT, &local);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "[%H:%M:%S]", &local));
}

TEST(ServerLogTest, KeptEntriesAreStampedAndShownNewestFirst) {
    CServerLog log([] { return std::chrono::system_clock::from_time_t(MOMENT); });
    const std::string stamp = StampOfMoment();
    LogTurn turn;
    log.Keep(turn, EntryOf("one"));
    log.Keep(turn, DeviceEntry(" 接收到设备", "dev\r1", "127.0.0.1", 40000, "成功接收PING数据"));
    log.AddTurn(std::move(turn), {});
    EXPECT_EQ(log.Text(), stamp + " 接收到设备dev\\r1 [127.0.0.1:40000] -- 成功接收PING数据\r\n\r\n\r\n" + stamp +
                              "one\r\n");
    EXPECT_EQ(log.Stamped(EntryOf("lost")), stamp + "lost\r\n");
}

TEST(ServerLogTest, LargeEntriesGoInBatchesOfTheirOwnReleasedOnceAtTheLast) {
    CServerLog log;
    std::vector<std::vector<size_t>> batches;  // the entries' sizes, batch by batch
    std::vector<size_t> releasedAfter;         // batches seen when the turn was released
    log.SetFactsListener([&](std::vector<std::string>&& entries, std::vector<ServerLogFacts>&& facts,
                             TurnRelease written) {
        ASSERT_EQ(facts.size(), entries.size());
        std::vector<size_t> sizes;
        for (size_t i = 0; i < entries.size(); ++i) {
            sizes.push_back(entries[i].size());
            EXPECT_EQ(facts[i].deviceId, std::to_string(entries[i].size()));  // each entry's own facts
        }
        batches.push_back(sizes);
        if (written) written();
    });
    const std::vector<size_t> texts = {5, LARGE_ENTRY, 6, 7, LARGE_ENTRY + 1};
    LogTurn turn;
    for (const size_t size : texts) {
        ServerLogFacts facts;
        facts.deviceId = std::to_string(STAMP_SIZE + size + 2);
        log.Keep(turn, EntryOf(std::string(size, 'x')), std::move(facts));
    }
    log.AddTurn(std::move(turn), [&] { releasedAfter.push_back(batches.size()); });
    const auto entry = [](size_t text) { return STAMP_SIZE + text + 2; };
    const std::vector<std::vector<size_t>> expected = {
        {entry(5)}, {entry(LARGE_ENTRY)}, {entry(6), entry(7)}, {entry(LARGE_ENTRY + 1)}};
    EXPECT_EQ(batches, expected);
    EXPECT_EQ(releasedAfter, std::vector<size_t>{4});
}

TEST(ServerLogTest, EntriesKeptBeforeTheFactsListenerCameNameNothing) {
    CServerLog log;
    std::vector<ServerLogFacts> seen;
    LogTurn turn;
    log.Keep(turn, EntryOf("before"), DeviceFacts(true, "dev-a", "127.0.0.1", 1));
    log.SetFactsListener([&](std::vector<std::string>&&, std::vector<ServerLogFacts>&& facts, TurnRelease) {
        seen = std::move(facts);
    });
    log.Keep(turn, EntryOf("after"), DeviceFacts(true, "dev-b", "127.0.0.1", 2));
    log.AddTurn(std::move(turn), {});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].deviceId, "");
    EXPECT_EQ(seen[1].deviceId, "dev-b");
}

}  // namespace
}  // namespace jrv::test
