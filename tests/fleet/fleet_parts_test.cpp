// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The fleet's pieces that need no network: the answer matcher, the slices of
// shards, the order of waiting requests, the latency histogram's precision,
// and reading reports back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fleet/answer.h"
#include "fleet/devices.h"
#include "fleet/fleet_metrics.h"
#include "fleet/latency.h"
#include "fleet/merge.h"
#include "fleet/report.h"
#include "fleet/requests.h"

namespace jrv {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FleetAnswerTest, MatchesTheShapesADeviceExpects) {
    struct Case {
        Bytes packet;
        FleetAnswerKind kind;
        bool right;
        bool numbered;
        uint16_t number;
    };
    const Case cases[] = {
        {{0x20, 0x02, 0x00, 0x00}, FleetAnswerKind::CONNECT_ACCEPTED, true, false, 0},
        {{0x20, 0x02, 0x00, 0x05}, FleetAnswerKind::OTHER, false, false, 0},  // refused
        {{0x20, 0x03, 0x00, 0x00, 0x00}, FleetAnswerKind::OTHER, false, false, 0},
        {{0xD0, 0x00}, FleetAnswerKind::PING_ANSWER, true, false, 0},
        {{0xD0, 0x01, 0x00}, FleetAnswerKind::PING_ANSWER, false, false, 0},
        {{0x90, 0x04, 0x40, 0x01, 0x2C, 0x00}, FleetAnswerKind::SAVE_ACK, true, true, 300},
        {{0x90, 0x04, 0x40, 0xFF, 0xFF, 0x07}, FleetAnswerKind::SAVE_ACK, false, true, 0xFFFF},
        {{0x90, 0x04, 0x00, 0x00, 0x01, 0x00}, FleetAnswerKind::SAVE_ACK, false, false, 0},  // no ack flag
        {{0x90, 0x83, 0x00, 0x40, 0x00, 0x01}, FleetAnswerKind::SAVE_ACK, false, false, 0},  // long length form
        {{0x40, 0x00}, FleetAnswerKind::CLOSE, false, false, 0},
        {{0xA0, 0x02, 0x00, 0x00}, FleetAnswerKind::COMMAND, false, false, 0},
        {{0xC0, 0x00}, FleetAnswerKind::OTHER, false, false, 0},
        {{}, FleetAnswerKind::OTHER, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.packet));
        const FleetAnswer answer = MatchFleetAnswer(c.packet);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.right, c.right);
        EXPECT_EQ(answer.numbered, c.numbered);
        if (c.numbered) {
            EXPECT_EQ(answer.number, c.number);
        }
    }
}

TEST(FleetSliceTest, ShardsCoverEveryDeviceOnceInNearlyEqualSlices) {
    for (const auto& [devices, count] : std::vector<std::pair<int, int>>{{1, 1}, {10, 4}, {10000, 4}, {7, 7}, {100000000, 3}}) {
        SCOPED_TRACE(std::to_string(devices) + " in " + std::to_string(count));
        int next = 1, smallest = devices, largest = 0;
        for (int index = 1; index <= count; ++index) {
            const DeviceRange slice = FleetSlice(devices, index, count);
            EXPECT_EQ(slice.first, next);
            next = slice.last + 1;
            smallest = std::min(smallest, slice.Count());
            largest = std::max(largest, slice.Count());
        }
        EXPECT_EQ(next, devices + 1);
        EXPECT_LE(largest - smallest, 1);
    }
}

// Waiting requests keep their order while the ring wraps around and moves
// from the device's own slots onto the heap, and twice more.
TEST(FleetRequestsTest, KeepOrderThroughWrappingAndGrowth) {
    CFleetRequests ring;
    uint16_t pushed = 0, popped = 0;
    const auto push = [&](int count) {
        for (int i = 0; i < count; ++i) ring.Push({FleetRequestKind::SAVE, ++pushed, {}});
    };
    const auto expectOrder = [&] {
        ASSERT_EQ(ring.Size(), static_cast<size_t>(pushed - popped));
        for (size_t i = 0; i < ring.Size(); ++i) EXPECT_EQ(ring.At(i).number, popped + 1 + i) << i;
    };
    push(3);
    ring.PopFront(2);
    popped = 2;
    push(3);  // wraps within the device's slots
    expectOrder();
    push(12);  // grows twice, from a wrapped ring
    expectOrder();
    ring.PopFront(9);
    popped += 9;
    push(20);
    expectOrder();
    ring.Clear();
    popped = pushed;
    EXPECT_TRUE(ring.Empty());
    push(1);
    expectOrder();
}

TEST(LatencyHistogramTest, EveryValueIsReadBackWithinOnePercent) {
    // Every bucket edge region from nanoseconds to an hour, and values between.
    for (double value = 1; value < 3.6e12; value *= 1.0137) {
        const auto nanoseconds = static_cast<uint64_t>(value);
        const uint64_t read = LatencyBucketMiddle(LatencyBucket(nanoseconds));
        EXPECT_LE(std::abs(static_cast<double>(read) - static_cast<double>(nanoseconds)),
                  0.01 * static_cast<double>(nanoseconds))
            << nanoseconds;
    }
}

// The live histogram's bounds are edges of the report's buckets, so what lies
// below each bound is counted exactly.
TEST(FleetMetricsTest, TheRoundTripHistogramCountsExactlyBelowEachBound) {
    CLatencyHistogram recorded;
    for (uint64_t nanoseconds : {500ull, 1023ull, 1024ull, 1279ull, 1280ull, 5'000'000'000ull, 200'000'000'000ull}) {
        recorded.Record(nanoseconds);
    }
    LatencySnapshot latency;
    recorded.AddTo(latency);
    const HistogramSample histogram = RoundTripHistogram(latency);
    ASSERT_EQ(histogram.buckets.size(), 27u * 4u);
    EXPECT_DOUBLE_EQ(histogram.buckets[0].first, 1023e-9);
    EXPECT_EQ(histogram.buckets[0].second, 2u);  // 500 and 1023 ns
    EXPECT_DOUBLE_EQ(histogram.buckets[1].first, 1279e-9);
    EXPECT_EQ(histogram.buckets[1].second, 4u);  // and 1024, 1279
    EXPECT_EQ(histogram.buckets[2].second, 5u);  // and 1280
    EXPECT_EQ(histogram.buckets.back().second, 6u);  // 200 s lies above the last bound (about 120 s), in +Inf only
    EXPECT_EQ(histogram.count, 7u);
    EXPECT_DOUBLE_EQ(histogram.sum, 205.000005106);
    for (size_t i = 1; i < histogram.buckets.size(); ++i) {
        EXPECT_LT(histogram.buckets[i - 1].first, histogram.buckets[i].first);
        EXPECT_LE(histogram.buckets[i - 1].second, histogram.buckets[i].second);
    }
}

FleetReport ShardReport(DeviceRange range, uint64_t sample) {
    FleetReport report;
    report.devices = range.Count();
    report.deviceRanges = {range};
    report.counts.connected = static_cast<uint64_t>(range.Count());
    report.counts.requests = report.counts.answers = 10;
    for (int i = 0; i < 10; ++i) report.latency.counts[static_cast<size_t>(LatencyBucket(sample))] += 1;
    report.latency.maxNanoseconds = sample;
    report.seconds = 2;
    return report;
}

TEST(FleetMergeTest, ReportsReadBackAndAddUp) {
    // Written as fleet --json writes them, read back, merged out of order.
    std::vector<FleetReport> read;
    for (const FleetReport& shard : {ShardReport({6, 10}, 3'000'000), ShardReport({1, 5}, 1'000'000)}) {
        FleetReport back;
        std::string error;
        ASSERT_TRUE(ParseFleetReportJson(FormatFleetReportJson(shard), back, error)) << error;
        EXPECT_EQ(back.latency.counts, shard.latency.counts);
        EXPECT_EQ(back.latency.maxNanoseconds, shard.latency.maxNanoseconds);
        read.push_back(back);
    }
    FleetReport merged;
    std::string error;
    ASSERT_TRUE(MergeFleetReports(read, merged, error)) << error;
    EXPECT_EQ(merged.devices, 10);
    EXPECT_EQ(merged.reports, 2);
    EXPECT_EQ(merged.deviceRanges, (std::vector<DeviceRange>{{1, 10}}));
    EXPECT_EQ(merged.counts.answers, 20u);
    EXPECT_EQ(merged.RequestsPerSecond(), 10.0);  // side by side: 5 + 5 per second
    EXPECT_NEAR(static_cast<double>(merged.latency.Percentile(0.25)), 1e6, 1e4);
    EXPECT_NEAR(static_cast<double>(merged.latency.Percentile(0.75)), 3e6, 3e4);

    // The same shard twice counts its devices twice: refused.
    const std::vector<FleetReport> twice = {read[0], read[0]};
    EXPECT_FALSE(MergeFleetReports(twice, merged, error));
    EXPECT_EQ(error, "two reports both ran dev-000006");
}

FleetReport OfShard(int index, int count, uint64_t sample = 1'000'000) {
    FleetReport report = ShardReport(FleetSlice(20, index, count), sample);
    report.shardCount = count;
    report.shards = {index};
    return report;
}

TEST(FleetMergeTest, ShardsMissingOrGivenTwiceAreFindingsBesideTheRest) {
    // The reports of shards 1, 2, 2 again and 4 of 4, in one stream among other lines.
    std::string stream = "up 5/5, 10 requests\n";
    for (int shard : {2, 1, 2, 4}) stream += FormatFleetReportJson(OfShard(shard, 4)) + "a shard's own line\n";
    std::vector<FleetReport> reports;
    std::string error;
    ASSERT_TRUE(ParseFleetReportsJson(stream, reports, error)) << error;
    ASSERT_EQ(reports.size(), 4u);
    FleetReport merged;
    ASSERT_TRUE(MergeFleetReports(reports, merged, error)) << error;
    EXPECT_EQ(merged.reports, 3);
    EXPECT_EQ(merged.counts.answers, 30u);  // shard 2 once
    EXPECT_EQ(merged.shards, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(merged.missingShards, std::vector<int>{3});
    EXPECT_EQ(merged.repeatedShards, std::vector<int>{2});
    EXPECT_TRUE(merged.Failed());
    EXPECT_NE(FormatFleetReport(merged).find("shards missing: 3\n"), std::string::npos);

    // Merged again with the missing shard, a merge of merges is the whole fleet.
    FleetReport back;
    ASSERT_TRUE(ParseFleetReportJson(FormatFleetReportJson(merged), back, error)) << error;
    const std::vector<FleetReport> whole = {back, OfShard(3, 4)};
    ASSERT_TRUE(MergeFleetReports(whole, merged, error)) << error;
    EXPECT_TRUE(merged.missingShards.empty());
    EXPECT_EQ(merged.deviceRanges, (std::vector<DeviceRange>{{1, 20}}));
    EXPECT_EQ(merged.repeatedShards, std::vector<int>{2});  // still told

    // Cut into other numbers of shards, or overlapping in part: no merge.
    const std::vector<FleetReport> cutOtherwise = {OfShard(1, 4), OfShard(2, 5)};
    EXPECT_FALSE(MergeFleetReports(cutOtherwise, merged, error));
    const std::vector<FleetReport> partly = {back, OfShard(1, 4)};
    EXPECT_TRUE(MergeFleetReports(partly, merged, error)) << error;  // shard 1 whole again: repeated
    FleetReport pair = OfShard(1, 4);
    pair.shards = {1, 3};
    const std::vector<FleetReport> overlapping = {back, pair};
    EXPECT_FALSE(MergeFleetReports(overlapping, merged, error));
    EXPECT_FALSE(ParseFleetReportsJson("no report here\n", reports, error));
    EXPECT_FALSE(ParseFleetReportsJson(FormatFleetReportJson(OfShard(1, 4)).substr(0, 40), reports, error));
}

TEST(FleetMergeTest, TextThatIsNoReportIsRefusedWithTheField) {
    std::string good = FormatFleetReportJson(ShardReport({1, 5}, 1000));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1", "not a JSON object"},
        {replaced("\"answers\":10", "\"answers\":-1"), "\"answers\" is not a count"},
        {replaced("\"devices\":5", "\"devices\":6"), "\"devices\" is not the number of devices in \"deviceRanges\""},
        {replaced("[[1,5]]", "[[0,5]]"), "\"deviceRanges\" holds a range that is not one of device numbers"},
        {replaced("\"subBits\":6", "\"subBits\":5"), "\"roundTripHistogram\" has another bucket layout (subBits 5)"},
        {replaced("\"buckets\":[[", "\"buckets\":[[99999,1],["), "\"buckets\" names bucket 99999, past the last"},
    };
    for (const auto& [text, expected] : cases) {
        FleetReport report;
        std::string error;
        EXPECT_FALSE(ParseFleetReportJson(text, report, error)) << text;
        EXPECT_EQ(error, expected);
    }
}

}  // namespace
}  // namespace jrv
