#include "fleet/run.h"

#include <asio.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include "fleet/packets.h"
#include "fleet/worker.h"

namespace jrv {

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(500);

bool Resolve(const FleetOptions& options, FleetPlan& plan, std::string& error) {
    asio::io_context io;
    tcp::resolver resolver(io);
    asio::error_code code;
    const auto results = resolver.resolve(options.host, std::to_string(options.port), code);
    if (code || results.empty()) {
        error = "cannot resolve " + options.host + ": " + (code ? code.message() : "no address");
        return false;
    }
    const tcp::endpoint endpoint = results.begin()->endpoint();
    std::memcpy(&plan.address, endpoint.data(), endpoint.size());
    plan.addressLength = static_cast<socklen_t>(endpoint.size());
    return true;
}

}  // namespace


bool RunFleet(const FleetOptions& options, const std::function<void(const FleetProgress&)>& progress,
              FleetReport& report, std::string& error) {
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

    asio::io_context control;
    asio::signal_set signals(control, SIGINT, SIGTERM);
    asio::steady_timer endTimer(control);
    asio::steady_timer progressTimer(control);
    asio::steady_timer goTimer(control);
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
        signals.cancel();
        endTimer.cancel();
        progressTimer.cancel();
        goTimer.cancel();
    };
    if (runnable > 0) {
        std::vector<std::vector<int>> shares(static_cast<size_t>(plan.workers));
        for (int number = slice.first; number < slice.first + runnable; ++number) {
            shares[static_cast<size_t>((number - slice.first) % plan.workers)].push_back(number);
        }
        for (size_t index = 0; index < shares.size(); ++index) {
            workers.push_back(std::make_unique<CFleetWorker>(plan, index, shares[index], [&] {
                asio::post(control, [&] {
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

    if (!workers.empty()) {
        signals.async_wait([&](const asio::error_code& code, int) {
            if (!code) stop();
        });
        if (options.durationSeconds) {
            endTimer.expires_after(std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(*options.durationSeconds)));
            endTimer.async_wait([&](const asio::error_code& code) {
                if (!code) stop();
            });
        }
        std::function<void()> tick = [&] {
            progressTimer.expires_after(PROGRESS_PERIOD);
            progressTimer.async_wait([&](const asio::error_code& code) {
                if (code || finished) return;
                if (progress) progress(sample());
                tick();
            });
        };
        tick();
        // Requests begin once every device has had its connection attempt,
        // so the rate is that of the whole fleet.
        std::function<void()> waitForAll = [&] {
            goTimer.expires_after(std::chrono::milliseconds(5));
            goTimer.async_wait([&](const asio::error_code& code) {
                if (code || finished || stopped) return;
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
        control.run();
        for (auto& worker : workers) worker->Join();
    }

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
