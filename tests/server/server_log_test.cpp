// CServerLog's one way in: entries kept in a turn get their stamp, and the
// turn reaches the listeners in order, each large entry in a batch of its own,
// released once with its last batch; facts go with their entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_log.h"

namespace jrv::test {
namespace {

// 10:20:30 local time of some day.
std::chrono::system_clock::time_point AtTenTwentyThirty() {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(ServerLogTest, KeptEntriesAreStampedAndShownNewestFirst) {
    CServerLog log([] { return AtTenTwentyThirty(); });
    LogTurn turn;
    log.Keep(turn, EntryOf("one"));
    log.Keep(turn, DeviceEntry(" 接收到设备", "dev\r1", "127.0.0.1", 40000, "成功接收PING数据"));
    log.AddTurn(std::move(turn), {});
    EXPECT_EQ(log.Text(), "[10:20:30] 接收到设备dev\\r1 [127.0.0.1:40000] -- 成功接收PING数据\r\n\r\n\r\n"
                          "[10:20:30]one\r\n");
    EXPECT_EQ(log.Stamped(EntryOf("lost")), "[10:20:30]lost\r\n");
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
