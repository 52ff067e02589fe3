// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The device fleet: many simulated devices, each on its own TCP connection,
// connecting, then pinging and saving data and checking every answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/devices.h"
#include "fleet/latency.h"
#include "codec/message_catalogue.h"

namespace jrv {

constexpr int FLEET_MAX_THREADS = 256;

struct FleetOptions {
    std::string host;
    uint16_t port = JRV_DEFAULT_PORT;
    int devices = 1;                          // of the whole fleet, every shard together
    int shardIndex = 1;                       // this run is slice shardIndex (1..shardCount) of the devices
    int shardCount = 1;
    std::optional<uint32_t> requestsPerDevice;  // none: no end; else each kind sent that often, then the device closes
    double connectRate = 0;                  // connections opened per second; 0: as fast as they are accepted
    std::optional<double> durationSeconds;   // none: until SIGINT or SIGTERM
    std::optional<uint32_t> pingIntervalMs;  // none: no pings; 0: the next as soon as the last is answered
    std::optional<uint32_t> saveIntervalMs;  // likewise for save data
    uint8_t saveType = 1;
    std::string apiKey;
    uint32_t answerTimeoutMs = 5000;  // an answer later than this counts as missing
    bool connectFirst = false;        // no device sends before every one has connected
    int threads = 1;  // at most FLEET_MAX_THREADS, and no more than the devices are used
    int runnable = 1;  // devices the open-file limit leaves room for; the rest are refused
    std::string metricsAddress;  // ADDR:PORT of the live figures' endpoint; empty: none
};

struct FleetCounts {
    uint64_t connected = 0;  // the connect request was accepted
    uint64_t refused = 0;    // no connection, or the connect request was not accepted
    uint64_t dropped = 0;    // the server closed a connected device before the end
    uint64_t requests = 0;   // pings and save data sent
    uint64_t answers = 0;    // right answers
    uint64_t missing = 0;    // requests left without an answer
    uint64_t wrong = 0;      // answers that were not the expected bytes
    uint64_t commands = 0;   // command requests pushed by the server
    uint64_t up = 0;         // devices connected now
};

struct FleetProgress {
    FleetCounts counts;
    LatencySnapshot latency;
};

struct FleetReport {
    int devices = 0;                        // asked for
    std::vector<DeviceRange> deviceRanges;  // which, in order, disjoint
    int reports = 1;                        // runs added up (merged shards)
    FleetCounts counts;
    LatencySnapshot latency;
    double seconds = 0;  // from the first accepted device (or, connecting first, from then) to the end of sending
    // Merged shards ran side by side: their rates add up.
    std::optional<double> rate;
    // Which shards of how many the report holds (0: it does not say, as
    // reports of older versions); a merge names the shards it lacks and those
    // it was given more than once (counted once).
    int shardCount = 0;
    std::vector<int> shards;
    std::vector<int> missingShards;
    std::vector<int> repeatedShards;
    // A finding: answers missing or wrong, devices refused or dropped, shards missing or repeated.
    bool Failed() const;
    double RequestsPerSecond() const;
};

// Runs the fleet until its duration ends or a SIGINT or SIGTERM arrives, then
// waits for the answers still due and closes every connection. `progress` is
// called on the calling thread twice a second. False with `error` set when the
// run could not start (the host does not resolve, a save packet cannot be built).
// `metricsStarted`, when given, is called with the port the metrics endpoint bound.
bool RunFleet(const FleetOptions& options, const std::function<void(const FleetProgress&)>& progress,
              FleetReport& report, std::string& error, const std::function<void(int)>& metricsStarted = {});

}  // namespace jrv
