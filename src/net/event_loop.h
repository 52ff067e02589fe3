// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CEventLoop: one thread's loop. It sleeps in its readiness set until a
// descriptor, a posted task or a timer needs it, then hands what was ready to
// its owner's pass. Other threads give it work with Post and AddTimer.
//
// What a pass does with the readiness, and when it runs the posted work
// (RunTasks), is the owner's: the server reads its ready connections first
// and ends its turn after, the load generator runs its own timers.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "net/poller.h"

namespace jrv {

class CEventLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Called after each wait with what was ready; false ends the loop.
    using PassFunction = std::function<bool(std::span<const Readiness>)>;
    static constexpr size_t READY_AT_ONCE = 256;

    CEventLoop() = default;
    // Joins the thread unless it is the caller's own.
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    bool IsOpen() const { return poller_.IsOpen(); }
    CPoller& Poller() { return poller_; }

    // Any thread. Runs `task` at the loop's next RunTasks, in the order given;
    // the loop's own thread looks at its tasks before it waits again, so only
    // other threads wake it.
    void Post(std::function<void()> task);
    // The same once `when` has come.
    void AddTimer(Clock::time_point when, std::function<void()> task);

    // Runs pass after each wait on a thread of its own, until pass or Quit
    // ends it. Throws std::system_error when no thread could be started.
    void Start(PassFunction pass);
    // The same on the calling thread; returns when the loop ends.
    void Run(const PassFunction& pass);
    // Any thread: the loop ends after the pass in hand and runs no more tasks.
    void Quit();
    bool IsRunning() const { return running_.load(std::memory_order_relaxed); }
    void Join();
    // For a caller that is the loop's own thread: it ends by itself.
    void Detach();
    // True on the loop's own thread (while it runs).
    bool IsCurrent() const;

    // The loop's thread, in a pass: the tasks handed in before this point and
    // the timers due by now, in order; what they post waits for the next pass.
    void RunTasks();
    // Drops every task and timer not yet run.
    void DropTasks();
    // The loop's thread, for the next wait only: the pass left work behind
    // (look again at once), or something of the owner's is due by `until`.
    void SetAgain(bool again) { again_ = again; }
    void SetDeadline(std::optional<Clock::time_point> until) { deadline_ = until; }

private:
    int WaitTime();
    void RunUntilEnd(const PassFunction& pass);

    CPoller poller_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::array<Readiness, READY_AT_ONCE> ready_{};
    bool again_ = false;
    std::optional<Clock::time_point> deadline_;

    // What other threads hand in, apart from what only the loop's thread
    // touches. `queued_` counts it, so a pass with nothing handed in takes no lock.
    alignas(64) std::atomic<size_t> queued_{0};
    std::mutex taskLock_;  // guards tasks_ and timers_, and changes of queued_
    std::vector<std::function<void()>> tasks_;
    std::multimap<Clock::time_point, std::function<void()>> timers_;
};

}  // namespace jrv
