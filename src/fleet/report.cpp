// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/report.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "fleet/packets.h"

namespace jrv {

namespace {

double Milliseconds(uint64_t nanoseconds) { return std::round(static_cast<double>(nanoseconds) / 1e3) / 1e3; }

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

unsigned long long Count(uint64_t value) { return value; }

std::string DeviceIdRanges(const FleetReport& report) {
    std::string text;
    for (const DeviceRange& range : report.deviceRanges) {
        if (!text.empty()) text += ", ";
        text += FleetDeviceId(range.first) + " to " + FleetDeviceId(range.last);
    }
    return text;
}

// The whole fleet, numbered from 1, in one run: nothing to say about IDs.
bool IsWholeFleet(const FleetReport& report) {
    return report.reports == 1 && report.deviceRanges.size() == 1 && report.deviceRanges[0].first == 1 &&
           report.deviceRanges[0].last == report.devices;
}

}  // namespace

std::string FormatShardList(const std::vector<int>& shards) {
    std::string text;
    for (int shard : shards) text += (text.empty() ? "" : ", ") + std::to_string(shard);
    return text;
}

bool FleetReport::Failed() const {
    return counts.missing > 0 || counts.wrong > 0 || counts.dropped > 0 || counts.refused > 0 ||
           !missingShards.empty() || !repeatedShards.empty();
}

double FleetReport::RequestsPerSecond() const {
    if (rate) return *rate;
    return seconds > 0 ? static_cast<double>(counts.answers) / seconds : 0;
}

std::string FormatFleetReport(const FleetReport& report) {
    const FleetCounts& c = report.counts;
    const LatencySnapshot& latency = report.latency;
    std::string text;
    text += Format("devices: %d, %llu connected, %llu refused, %llu dropped\n", report.devices, Count(c.connected),
                   Count(c.refused), Count(c.dropped));
    if (!IsWholeFleet(report)) {
        text += "device IDs: " + DeviceIdRanges(report);
        text += report.reports > 1 ? Format(" (%d reports merged)\n", report.reports) : "\n";
    }
    if (report.shardCount > 1) text += "shards: " + FormatShardList(report.shards) + Format(" of %d\n", report.shardCount);
    if (!report.missingShards.empty()) text += "shards missing: " + FormatShardList(report.missingShards) + "\n";
    if (!report.repeatedShards.empty()) {
        text += "shards given more than once (counted once): " + FormatShardList(report.repeatedShards) + "\n";
    }
    text += Format("requests: %llu sent, %llu answered, %llu missing, %llu wrong\n", Count(c.requests),
                   Count(c.answers), Count(c.missing), Count(c.wrong));
    if (c.commands > 0) text += Format("commands: %llu received\n", Count(c.commands));
    text += Format("round trip: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                   Milliseconds(latency.Percentile(0.50)), Milliseconds(latency.Percentile(0.90)),
                   Milliseconds(latency.Percentile(0.99)), Milliseconds(latency.maxNanoseconds));
    text += Format("rate: %.1f requests/s over %.2f s\n", report.RequestsPerSecond(), report.seconds);
    return text;
}

std::string FormatFleetReportJson(const FleetReport& report) {
    const FleetCounts& c = report.counts;
    const LatencySnapshot& latency = report.latency;
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_CreateObject(), cJSON_Delete);
    const auto number = [](cJSON* object, const char* name, double value) {
        cJSON_AddItemToObject(object, name, cJSON_CreateNumber(value));
    };
    number(root.get(), "devices", report.devices);
    number(root.get(), "connected", static_cast<double>(c.connected));
    number(root.get(), "refused", static_cast<double>(c.refused));
    number(root.get(), "dropped", static_cast<double>(c.dropped));
    number(root.get(), "requests", static_cast<double>(c.requests));
    number(root.get(), "answers", static_cast<double>(c.answers));
    number(root.get(), "missing", static_cast<double>(c.missing));
    number(root.get(), "wrong", static_cast<double>(c.wrong));
    number(root.get(), "commands", static_cast<double>(c.commands));
    cJSON* roundTrip = cJSON_AddObjectToObject(root.get(), "roundTripMs");
    number(roundTrip, "p50", Milliseconds(latency.Percentile(0.50)));
    number(roundTrip, "p90", Milliseconds(latency.Percentile(0.90)));
    number(roundTrip, "p99", Milliseconds(latency.Percentile(0.99)));
    number(roundTrip, "max", Milliseconds(latency.maxNanoseconds));
    number(root.get(), "requestsPerSecond", std::round(report.RequestsPerSecond() * 10) / 10);
    number(root.get(), "seconds", std::round(report.seconds * 1000) / 1000);
    // What a merge of shards' reports needs: which devices, and every sample.
    number(root.get(), "reports", report.reports);
    cJSON* ranges = cJSON_AddArrayToObject(root.get(), "deviceRanges");
    for (const DeviceRange& range : report.deviceRanges) {
        cJSON* pair = cJSON_CreateArray();
        cJSON_AddItemToArray(pair, cJSON_CreateNumber(range.first));
        cJSON_AddItemToArray(pair, cJSON_CreateNumber(range.last));
        cJSON_AddItemToArray(ranges, pair);
    }
    if (report.shardCount > 0) {
        const auto numbers = [&](const char* name, const std::vector<int>& values) {
            cJSON* array = cJSON_AddArrayToObject(root.get(), name);
            for (int value : values) cJSON_AddItemToArray(array, cJSON_CreateNumber(value));
        };
        number(root.get(), "shardCount", report.shardCount);
        numbers("shards", report.shards);
        numbers("missingShards", report.missingShards);
        numbers("repeatedShards", report.repeatedShards);
    }
    cJSON* histogram = cJSON_AddObjectToObject(root.get(), "roundTripHistogram");
    number(histogram, "subBits", LATENCY_SUB_BITS);
    number(histogram, "maxNanoseconds", static_cast<double>(latency.maxNanoseconds));
    cJSON* buckets = cJSON_AddArrayToObject(histogram, "buckets");  // [index, count] of the buckets in use
    for (size_t i = 0; i < latency.counts.size(); ++i) {
        if (latency.counts[i] == 0) continue;
        cJSON* pair = cJSON_CreateArray();
        cJSON_AddItemToArray(pair, cJSON_CreateNumber(static_cast<double>(i)));
        cJSON_AddItemToArray(pair, cJSON_CreateNumber(static_cast<double>(latency.counts[i])));
        cJSON_AddItemToArray(buckets, pair);
    }
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(root.get()), cJSON_free);
    return std::string(printed.get()) + "\n";
}

std::string FormatFleetProgress(const FleetProgress& progress, int devices, const LatencySnapshot& recent) {
    const FleetCounts& c = progress.counts;
    return Format("up %llu/%d, %llu requests, %llu answers, %llu missing, %llu wrong, p99 %.3f ms", Count(c.up),
                  devices, Count(c.requests), Count(c.answers), Count(c.missing), Count(c.wrong),
                  Milliseconds(recent.Percentile(0.99)));
}

}  // namespace jrv
