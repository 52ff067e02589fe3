// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One fleet thread: its share of the devices on its own event loop, so no
// device is ever touched by two threads and nothing on the request path takes
// a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fleet/latency.h"
#include "fleet/packets.h"
#include "fleet/requests.h"
#include "fleet/run.h"
#include "metrics/live_counter.h"
#include "net/address.h"
#include "net/event_loop.h"
#include "net/timer_heap.h"

namespace jrv {

// What every worker reads and nobody changes during the run.
struct FleetPlan {
    FleetOptions options;
    NetAddress address;
    SaveTemplate save;
    int workers = 1;
    // Attempts under way, shared by all workers; a worker that finds the
    // window full looks again a moment later.
    mutable std::atomic<int> connecting{0};
};

// Written by its worker thread only, read by the control thread.
struct FleetWorkerCounts {
    CLiveCounter connected, refused, dropped, requests, answers, missing, wrong, commands, up;
    void AddTo(FleetCounts& counts) const;
};

struct FleetDevice;

// What comes due on a fleet thread: a request of one of its devices.
struct FleetTimer {
    uint32_t device;  // the thread's own index of the device
    uint8_t kind;
};

class CFleetWorker {
public:
    // `onDone` is called on the worker's thread once its last device closed.
    CFleetWorker(const FleetPlan& plan, size_t index, const std::vector<int>& numbers, std::function<void()> onDone);
    ~CFleetWorker();

    // False when the thread's event loop could not be made: then it must not start.
    bool IsReady() const { return loop_.IsOpen(); }
    void Start();
    // From any thread.
    void Stop();
    // With connectFirst: every device has had its connection attempt.
    void Go();
    void Join();

    // Devices connected or refused so far.
    uint64_t Settled() const { return counts_.connected.Get() + counts_.refused.Get(); }
    void Sample(FleetProgress& progress) const;
    // Nanoseconds on the steady clock of the first accepted device; 0 for none.
    int64_t FirstConnected() const { return firstConnected_.load(std::memory_order_relaxed); }

private:
    using Clock = std::chrono::steady_clock;
    using Device = FleetDevice;
    using Kind = FleetRequestKind;

    bool RunPass(std::span<const Readiness> ready);
    std::optional<Clock::time_point> NextDue() const;
    void RunDue();
    void TakeAsked();
    void OnReady(Device& device, uint32_t events);

    std::optional<uint32_t> Interval(Kind kind) const;
    bool MaySend(const Device& device, Kind kind) const;
    bool AllSent(const Device& device) const;

    void StartMore();
    Clock::time_point StartTime(size_t local) const;
    bool TakeConnectSlot();
    void EndAttempt();
    void Connect(Device& device);
    void OnConnected(Device& device);
    void Receive(Device& device);
    void Handle(Device& device, std::span<const uint8_t> packet, Clock::time_point now);
    size_t FindRequest(const Device& device, Kind kind, std::optional<uint16_t> number) const;
    void Answer(Device& device, size_t request, bool right, Clock::time_point now);
    void Accept(Device& device);
    void BeginRequests(Device& device);
    void BeginSending();
    void Schedule(Device& device, Kind kind);
    void OnTimer(Device& device, Kind kind);
    void Refill(Device& device);
    void Send(Device& device, Kind kind);
    void Flush(Device& device);
    void WatchWrites(Device& device, bool watch);
    void Lose(Device& device);
    void Refuse(Device& device);
    void Close(Device& device);
    void CloseIfDrained(Device& device);
    void Sweep();
    void StopSending();
    void FinishIfDone();

    const FleetPlan& plan_;
    const size_t index_;
    CEventLoop loop_;
    CTimerHeap<FleetTimer> timers_;
    std::vector<uint8_t> buffer_;  // every receive of the thread lands here
    std::vector<std::unique_ptr<Device>> devices_;
    std::function<void()> onDone_;
    FleetWorkerCounts counts_;
    CLatencyHistogram histogram_;
    std::atomic<int64_t> firstConnected_{0};
    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> goAsked_{false};
    Clock::time_point started_;
    std::optional<Clock::time_point> pacerAt_;  // when StartMore looks again
    std::optional<Clock::time_point> sweepAt_;
    size_t next_ = 0;  // the next device to start
    int connecting_ = 0;
    int open_ = 0;
    bool startMore_ = false;  // an attempt ended: StartMore once the event at hand is done
    bool sending_ = true;     // requests go out
    bool stopping_ = false;
    bool finished_ = false;
};

}  // namespace jrv
