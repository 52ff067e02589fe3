// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/merge.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "fleet/devices.h"
#include "fleet/packets.h"

namespace jrv {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A whole number of at least 0 that a double holds exactly.
bool ReadCount(const cJSON* object, const char* name, uint64_t& value, std::string& error) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item) || item->valuedouble < 0 || item->valuedouble > 9007199254740992.0 ||
        std::floor(item->valuedouble) != item->valuedouble) {
        error = std::string("\"") + name + "\" is not a count";
        return false;
    }
    value = static_cast<uint64_t>(item->valuedouble);
    return true;
}

bool ReadNumber(const cJSON* object, const char* name, double& value, std::string& error) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < 0) {
        error = std::string("\"") + name + "\" is not a number";
        return false;
    }
    value = item->valuedouble;
    return true;
}

// An array of [a, b] pairs of counts.
bool ReadPairs(const cJSON* array, const char* name, std::vector<std::pair<uint64_t, uint64_t>>& pairs,
               std::string& error) {
    if (!cJSON_IsArray(array)) {
        error = std::string("\"") + name + "\" is not an array";
        return false;
    }
    const cJSON* pair = nullptr;
    cJSON_ArrayForEach(pair, array) {
        const cJSON* a = cJSON_GetArrayItem(pair, 0);
        const cJSON* b = cJSON_GetArrayItem(pair, 1);
        const auto whole = [](const cJSON* item) {
            return cJSON_IsNumber(item) && item->valuedouble >= 0 && item->valuedouble <= 9007199254740992.0 &&
                   std::floor(item->valuedouble) == item->valuedouble;
        };
        if (!cJSON_IsArray(pair) || cJSON_GetArraySize(pair) != 2 || !whole(a) || !whole(b)) {
            error = std::string("\"") + name + "\" holds an item that is not a pair of counts";
            return false;
        }
        pairs.emplace_back(static_cast<uint64_t>(a->valuedouble), static_cast<uint64_t>(b->valuedouble));
    }
    return true;
}

bool ReadHistogram(const cJSON* histogram, LatencySnapshot& latency, std::string& error) {
    uint64_t subBits = 0;
    if (!cJSON_IsObject(histogram)) {
        error = "\"roundTripHistogram\" is missing";
        return false;
    }
    if (!ReadCount(histogram, "subBits", subBits, error) ||
        !ReadCount(histogram, "maxNanoseconds", latency.maxNanoseconds, error)) {
        return false;
    }
    if (subBits != LATENCY_SUB_BITS) {
        error = "\"roundTripHistogram\" has another bucket layout (subBits " + std::to_string(subBits) + ")";
        return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> buckets;
    if (!ReadPairs(cJSON_GetObjectItemCaseSensitive(histogram, "buckets"), "buckets", buckets, error)) return false;
    for (const auto& [index, count] : buckets) {
        if (index >= latency.counts.size()) {
            error = "\"buckets\" names bucket " + std::to_string(index) + ", past the last";
            return false;
        }
        latency.counts[index] += count;
    }
    return true;
}

// The shard members: absent in reports of older versions.
bool ReadShards(const cJSON* root, FleetReport& report, std::string& error) {
    const cJSON* count = cJSON_GetObjectItemCaseSensitive(root, "shardCount");
    if (count == nullptr) return true;
    uint64_t shardCount = 0;
    if (!ReadCount(root, "shardCount", shardCount, error)) return false;
    if (shardCount < 1 || shardCount > FLEET_MAX_DEVICES) {
        error = "\"shardCount\" is not a number of shards";
        return false;
    }
    report.shardCount = static_cast<int>(shardCount);
    for (const auto& [name, list] : {std::pair{"shards", &report.shards}, std::pair{"missingShards", &report.missingShards},
                                     std::pair{"repeatedShards", &report.repeatedShards}}) {
        const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, name);
        if (!cJSON_IsArray(array)) {
            error = std::string("\"") + name + "\" is not an array";
            return false;
        }
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, array) {
            if (!cJSON_IsNumber(item) || item->valuedouble < 1 || item->valuedouble > static_cast<double>(shardCount) ||
                std::floor(item->valuedouble) != item->valuedouble) {
                error = std::string("\"") + name + "\" holds an item that is not a shard of " + std::to_string(shardCount);
                return false;
            }
            list->push_back(static_cast<int>(item->valuedouble));
        }
    }
    if (report.shards.empty()) {
        error = "\"shards\" is empty";
        return false;
    }
    return true;
}

enum class ShardTake { NEW, SEEN, PARTLY_SEEN };

// Adds the shards of one report to those seen. A report whose shards were all
// seen is counted once already: its shards are noted as repeated.
ShardTake TakeShards(const FleetReport& report, std::vector<bool>& seen, std::vector<int>& repeated) {
    const size_t known = static_cast<size_t>(
        std::ranges::count_if(report.shards, [&](int shard) { return seen[static_cast<size_t>(shard)]; }));
    if (known != 0 && known != report.shards.size()) return ShardTake::PARTLY_SEEN;
    for (int shard : report.shards) {
        if (known != 0) repeated.push_back(shard);
        seen[static_cast<size_t>(shard)] = true;
    }
    return known == 0 ? ShardTake::NEW : ShardTake::SEEN;
}

void AddUp(const FleetReport& report, FleetReport& merged) {
    merged.devices += report.devices;
    merged.reports += report.reports;
    merged.deviceRanges.insert(merged.deviceRanges.end(), report.deviceRanges.begin(), report.deviceRanges.end());
    const FleetCounts& c = report.counts;
    FleetCounts& m = merged.counts;
    m.connected += c.connected;
    m.refused += c.refused;
    m.dropped += c.dropped;
    m.requests += c.requests;
    m.answers += c.answers;
    m.missing += c.missing;
    m.wrong += c.wrong;
    m.commands += c.commands;
    merged.latency.Add(report.latency);
    merged.seconds = std::max(merged.seconds, report.seconds);
    *merged.rate += report.RequestsPerSecond();
}

void SortUnique(std::vector<int>& numbers) {
    std::ranges::sort(numbers);
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace

namespace {

bool ReadReport(const cJSON* root, FleetReport& report, std::string& error) {
    report = {};
    FleetCounts& c = report.counts;
    uint64_t devices = 0, reports = 0;
    double rate = 0;
    const std::array<std::pair<const char*, uint64_t*>, 9> counts = {{{"devices", &devices},
                                                                      {"connected", &c.connected},
                                                                      {"refused", &c.refused},
                                                                      {"dropped", &c.dropped},
                                                                      {"requests", &c.requests},
                                                                      {"answers", &c.answers},
                                                                      {"missing", &c.missing},
                                                                      {"wrong", &c.wrong},
                                                                      {"commands", &c.commands}}};
    for (const auto& [name, value] : counts) {
        if (!ReadCount(root, name, *value, error)) return false;
    }
    if (!ReadCount(root, "reports", reports, error) || !ReadNumber(root, "seconds", report.seconds, error) ||
        !ReadNumber(root, "requestsPerSecond", rate, error)) {
        return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    if (!ReadPairs(cJSON_GetObjectItemCaseSensitive(root, "deviceRanges"), "deviceRanges", ranges, error))
        return false;
    uint64_t inRanges = 0;
    for (const auto& [first, last] : ranges) {
        if (first < 1 || last < first || last > FLEET_MAX_DEVICES) {
            error = "\"deviceRanges\" holds a range that is not one of device numbers";
            return false;
        }
        report.deviceRanges.push_back({static_cast<int>(first), static_cast<int>(last)});
        inRanges += last - first + 1;
    }
    if (inRanges != devices || devices > FLEET_MAX_DEVICES || reports < 1 || reports > FLEET_MAX_DEVICES) {
        error = "\"devices\" is not the number of devices in \"deviceRanges\"";
        return false;
    }
    report.devices = static_cast<int>(devices);
    report.reports = static_cast<int>(reports);
    report.rate = rate;
    return ReadShards(root, report, error) &&
           ReadHistogram(cJSON_GetObjectItemCaseSensitive(root, "roundTripHistogram"), report.latency, error);
}

}  // namespace

bool ParseFleetReportJson(std::string_view text, FleetReport& report, std::string& error) {
    const JsonPtr root(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
    if (!cJSON_IsObject(root.get())) {
        error = "not a JSON object";
        return false;
    }
    return ReadReport(root.get(), report, error);
}

bool ParseFleetReportsJson(std::string_view text, std::vector<FleetReport>& reports, std::string& error) {
    const size_t before = reports.size();
    size_t at = 0, line = 1;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const size_t start = text.find_first_not_of(" \t\r", at);
        if (start >= end || text[start] != '{') {  // a blank line, or none of a report
            at = end + 1;
            ++line;
            continue;
        }
        const char* parsedEnd = nullptr;
        const JsonPtr object(cJSON_ParseWithLengthOpts(text.data() + start, text.size() - start, &parsedEnd, false),
                             cJSON_Delete);
        FleetReport report;
        std::string why = "not a whole JSON object";
        if (!cJSON_IsObject(object.get()) || !ReadReport(object.get(), report, why)) {
            error = "line " + std::to_string(line) + ": " + why;
            return false;
        }
        reports.push_back(std::move(report));
        const size_t next = static_cast<size_t>(parsedEnd - text.data());
        line += static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(at),
                                               text.begin() + static_cast<ptrdiff_t>(next), '\n'));
        at = next;
    }
    if (reports.size() == before) {
        error = "no fleet --json report in it";
        return false;
    }
    return true;
}

bool MergeFleetReports(std::span<const FleetReport> reports, FleetReport& merged, std::string& error) {
    merged = {};
    merged.reports = 0;
    merged.rate = 0;
    // Shards are followed when every report says its own, of one number of shards.
    int shardCount = reports.empty() ? 0 : reports.front().shardCount;
    for (const FleetReport& report : reports) {
        if (report.shardCount == 0) shardCount = 0;
    }
    for (const FleetReport& report : reports) {
        if (shardCount != 0 && report.shardCount != shardCount) {
            error = "the reports cut the fleet into different numbers of shards (" + std::to_string(shardCount) +
                    " and " + std::to_string(report.shardCount) + ")";
            return false;
        }
    }
    std::vector<bool> seen(static_cast<size_t>(shardCount) + 1, false);
    for (const FleetReport& report : reports) {
        if (shardCount != 0) {
            merged.repeatedShards.insert(merged.repeatedShards.end(), report.repeatedShards.begin(),
                                         report.repeatedShards.end());
            const ShardTake take = TakeShards(report, seen, merged.repeatedShards);
            if (take == ShardTake::PARTLY_SEEN) {
                error = "two reports share some of their shards but not all";
                return false;
            }
            if (take == ShardTake::SEEN) continue;
        }
        AddUp(report, merged);
    }
    if (shardCount != 0) {
        merged.shardCount = shardCount;
        for (int shard = 1; shard <= shardCount; ++shard) {
            (seen[static_cast<size_t>(shard)] ? merged.shards : merged.missingShards).push_back(shard);
        }
        SortUnique(merged.repeatedShards);
    }
    // Sorted, then neighbours joined; any overlap is a device counted twice.
    std::ranges::sort(merged.deviceRanges, {}, &DeviceRange::first);
    std::vector<DeviceRange> joined;
    for (const DeviceRange& range : merged.deviceRanges) {
        if (!joined.empty() && range.first <= joined.back().last) {
            error = "two reports both ran " + FleetDeviceId(range.first);
            return false;
        }
        if (!joined.empty() && range.first == joined.back().last + 1) {
            joined.back().last = range.last;
        } else {
            joined.push_back(range);
        }
    }
    merged.deviceRanges = std::move(joined);
    return true;
}

}  // namespace jrv
