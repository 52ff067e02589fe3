// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include "fleet/fleet_metrics.h"
#include "fleet/packets.h"
#include "metrics/metrics_endpoint.h"
#include "fleet/worker.h"
#include "net/event_loop.h"
#include "net/resolve.h"
#include "net/wait.h"

namespace jrv {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(500);
// The stop signals' tag in the control loop's readiness set.
constexpr uint64_t SIGNAL_TAG = 1;

bool Resolve(const FleetOptions& options, FleetPlan& plan, std::string& error) {
    std::string message;
    if (ResolveTcp(options.host, options.port, plan.address, message)) return true;
    error = "cannot resolve " + options.host + ": " + message;
    return false;
}

}  // namespace


bool RunFleet(const FleetOptions& options, const std::function<void(const FleetProgress&)>& progress,
              FleetReport& report, std::string& error, const std::function<void(int)>& metricsStarted) {
    FleetPlan plan;
    plan.options = options;
    if (!Resolve(options, plan, error)) return false;
    if (options.saveIntervalMs && !MakeSaveTemplate(options.saveType, plan.save)) {
        error = "cannot build save data of type " + std::to_string(options.saveType);
        return false;
    }
    const DeviceRange slice = FleetSlice(options.devices, options.shardIndex, options.shardCount);
    const int runnable = std::clamp(options.runnable, 0, slice.Count());
    plan.workers = std::clamp(options.threads, 1, std::max(1, runnable));

    // The control loop runs on this thread; what is left in it when the
    // workers have ended is dropped with it.
    CEventLoop control;
    int running = 0;
    auto stopAt = Clock::time_point::max();
    bool stopped = false;
    bool finished = false;
    std::optional<Clock::time_point> goAt;
    std::vector<std::unique_ptr<CFleetWorker>> workers;

    const auto finish = [&] {
        finished = true;
        // Every worker ended, so every device is closed.
        if (!stopped) stopAt = Clock::now();
    };
    if (runnable > 0) {
        std::vector<std::vector<int>> shares(static_cast<size_t>(plan.workers));
        for (int number = slice.first; number < slice.first + runnable; ++number) {
            shares[static_cast<size_t>((number - slice.first) % plan.workers)].push_back(number);
        }
        for (size_t index = 0; index < shares.size(); ++index) {
            workers.push_back(std::make_unique<CFleetWorker>(plan, index, shares[index], [&] {
                control.Post([&] {
                    if (--running == 0) finish();
                });
            }));
            if (!workers.back()->IsReady()) {
                error = std::string("cannot open an event loop: ") + std::strerror(errno);
                return false;
            }
        }
    }
    const auto stop = [&] {
        if (stopped) return;
        stopped = true;
        stopAt = Clock::now();
        for (auto& worker : workers) worker->Stop();
    };
    const auto sample = [&] {
        FleetProgress now;
        for (auto& worker : workers) worker->Sample(now);
        return now;
    };
    // Read from its own thread at each scrape; ended before the workers go.
    CMetricsRegistry metrics;
    AddFleetMetrics(metrics, sample);
    CMetricsEndpoint endpoint(metrics);
    if (!options.metricsAddress.empty()) {
        std::string why;
        if (!endpoint.Start(options.metricsAddress, why)) {
            error = "cannot serve metrics on " + why;
            return false;
        }
        if (metricsStarted) metricsStarted(endpoint.Port());
    }

    if (!workers.empty()) {
        // Blocked before the workers start, so only this thread takes them;
        // unblocked again at the end of the run.
        const CSignalDescriptor signals({SIGINT, SIGTERM}, true);
        control.Poller().Watch(signals.Get(), SIGNAL_TAG, NET_READABLE);
        if (options.durationSeconds) {
            control.AddTimer(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(*options.durationSeconds)),
                             [&] {
                                 if (!finished) stop();
                             });
        }
        std::function<void()> tick = [&] {
            control.AddTimer(Clock::now() + PROGRESS_PERIOD, [&] {
                if (finished) return;
                if (progress) progress(sample());
                tick();
            });
        };
        tick();
        // Requests begin once every device has had its connection attempt,
        // so the rate is that of the whole fleet.
        std::function<void()> waitForAll = [&] {
            control.AddTimer(Clock::now() + std::chrono::milliseconds(5), [&] {
                if (finished || stopped) return;
                uint64_t settled = 0;
                for (auto& worker : workers) settled += worker->Settled();
                if (settled < static_cast<uint64_t>(runnable)) return waitForAll();
                goAt = Clock::now();
                for (auto& worker : workers) worker->Go();
            });
        };
        if (options.connectFirst) waitForAll();
        running = static_cast<int>(workers.size());
        for (auto& worker : workers) worker->Start();
        control.Run([&](std::span<const Readiness> ready) {
            for (const Readiness& one : ready) {
                if (one.tag != SIGNAL_TAG) continue;
                stop();  // once: the signal is never read, so it is watched no more
                control.Poller().Unwatch(signals.Get());
            }
            control.RunTasks();
            return !finished;
        });
        for (auto& worker : workers) worker->Join();
    }
    endpoint.Stop();

    const FleetProgress last = sample();
    report = {};
    report.devices = slice.Count();
    report.deviceRanges = {slice};
    report.shardCount = options.shardCount;
    report.shards = {options.shardIndex};
    report.counts = last.counts;
    report.counts.refused += static_cast<uint64_t>(slice.Count() - runnable);
    report.latency = last.latency;
    int64_t first = 0;
    for (auto& worker : workers) {
        const int64_t at = worker->FirstConnected();
        if (at != 0 && (first == 0 || at < first)) first = at;
    }
    if (first != 0 || goAt) {
        const auto from = goAt ? *goAt : Clock::time_point(Clock::duration(first));
        report.seconds = std::max(0.0, std::chrono::duration<double>(stopAt - from).count());
    }
    return true;
}

}  // namespace jrv
