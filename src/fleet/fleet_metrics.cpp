// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/fleet_metrics.h"

#include <memory>

namespace jrv {
namespace {

constexpr int FIRST_EDGE_SHIFT = 4;   // 64 << 4 ns: about 1 µs
constexpr int LAST_EDGE_SHIFT = 30;   // up to 112 << 30 ns: about 120 s
constexpr int EDGES_PER_POWER = 4;    // mantissas 64, 80, 96 and 112
constexpr double NANOSECONDS = 1e9;

}  // namespace

HistogramSample RoundTripHistogram(const LatencySnapshot& latency) {
    HistogramSample histogram;
    constexpr int SUB = 1 << LATENCY_SUB_BITS;
    int bucket = 0;
    uint64_t below = 0;
    for (int shift = FIRST_EDGE_SHIFT; shift <= LAST_EDGE_SHIFT; ++shift) {
        for (int step = 0; step < EDGES_PER_POWER; ++step) {
            // The edge is the low end of a bucket: the samples below it are
            // those of the buckets before, and a bound of edge - 1 ns holds them exactly.
            const int edge = (shift + 1) * SUB + step * (SUB / EDGES_PER_POWER);
            for (; bucket < edge; ++bucket) below += latency.counts[static_cast<size_t>(bucket)];
            histogram.buckets.emplace_back(static_cast<double>(LatencyBucketLow(edge) - 1) / NANOSECONDS, below);
        }
    }
    histogram.count = latency.Total();
    histogram.sum = static_cast<double>(latency.sumNanoseconds) / NANOSECONDS;
    return histogram;
}

void AddFleetMetrics(CMetricsRegistry& registry, std::function<FleetProgress()> sample) {
    // One snapshot a scrape, so that its counts and its histogram agree.
    const auto taken = std::make_shared<FleetProgress>();
    registry.OnScrape([taken, sample = std::move(sample)] { *taken = sample(); });
    using Count = uint64_t FleetCounts::*;
    const auto counter = [&](const char* name, const char* help, Count count) {
        registry.AddCounter(name, help, [taken, count](std::vector<MetricSample>& samples) {
            samples.push_back({{}, static_cast<double>(taken->counts.*count)});
        });
    };
    counter("jrvbench_fleet_connected_total", "Devices whose connect request was accepted", &FleetCounts::connected);
    counter("jrvbench_fleet_refused_total", "Devices without a connection or whose connect request was refused",
            &FleetCounts::refused);
    counter("jrvbench_fleet_dropped_total", "Connected devices the server closed before the end",
            &FleetCounts::dropped);
    counter("jrvbench_fleet_requests_total", "Pings and save data sent", &FleetCounts::requests);
    counter("jrvbench_fleet_answers_total", "Right answers", &FleetCounts::answers);
    counter("jrvbench_fleet_missing_total", "Requests left without an answer in time", &FleetCounts::missing);
    counter("jrvbench_fleet_wrong_total", "Answers that were not the expected bytes", &FleetCounts::wrong);
    counter("jrvbench_fleet_commands_total", "Command requests the server pushed", &FleetCounts::commands);
    registry.AddGauge("jrvbench_fleet_devices_up", "Devices connected now", [taken](std::vector<MetricSample>& samples) {
        samples.push_back({{}, static_cast<double>(taken->counts.up)});
    });
    registry.AddHistogram("jrvbench_fleet_round_trip_seconds", "Round trips of the answered requests",
                          [taken] { return RoundTripHistogram(taken->latency); });
}

}  // namespace jrv
