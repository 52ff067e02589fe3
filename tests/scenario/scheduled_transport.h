// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The timers of the scenario's actions on the test's clock: a transport that
// passes everything to the real one but holds each delayed task until the test
// moves the clock to its time. The task then runs where it would have run, on
// its network thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "server/device_transport.h"

namespace jrv::test {

class ScheduledTransport final : public CDeviceTransport {
public:
    static constexpr std::chrono::seconds RUN_LIMIT{10};

    explicit ScheduledTransport(CDeviceTransport& transport) : transport_(transport) {}

    // Milliseconds since the test began, moved by Advance alone.
    int64_t NowMs() const { return nowMs_; }

    // Moves the clock on by `by`, running each task due meanwhile at its own
    // time and in order; returns once they have run.
    void Advance(std::chrono::milliseconds by) {
        const int64_t until = nowMs_ + by.count();
        while (std::optional<Timer> timer = TakeDue(until)) {
            nowMs_ = timer->dueMs;
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> ran = done->get_future();
            const bool posted = transport_.PostTo(timer->loop, [done, task = std::move(timer->task)] {
                task();
                done->set_value();
            });
            if (posted) ran.wait_for(RUN_LIMIT);  // a safety net: the network thread runs it at once
        }
        nowMs_ = until;
    }

    int SendTo(SocketHandle socket, std::span<const uint8_t> bytes) override { return transport_.SendTo(socket, bytes); }
    void CloseClient(SocketHandle socket) override { transport_.CloseClient(socket); }
    void PauseReading(SocketHandle socket) override { transport_.PauseReading(socket); }
    void ResumeReading(SocketHandle socket) override { transport_.ResumeReading(socket); }
    size_t LoopCount() const override { return transport_.LoopCount(); }
    int CurrentLoop() const override { return transport_.CurrentLoop(); }
    bool PostTo(size_t loop, std::function<void()> task) override { return transport_.PostTo(loop, std::move(task)); }
    // What is due now runs at once; the rest waits for the clock.
    bool PostAfter(size_t loop, std::chrono::milliseconds delay, std::function<void()> task) override {
        if (delay.count() <= 0) return transport_.PostTo(loop, std::move(task));
        std::lock_guard guard(lock_);
        timers_.push_back(Timer{nowMs_ + delay.count(), next_++, loop, std::move(task)});
        return true;
    }

private:
    struct Timer {
        int64_t dueMs;
        uint64_t order;  // of posting, for tasks due at the same time
        size_t loop;
        std::function<void()> task;
    };

    std::optional<Timer> TakeDue(int64_t until) {
        std::lock_guard guard(lock_);
        const auto first = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
            return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
        });
        if (first == timers_.end() || first->dueMs > until) return std::nullopt;
        Timer due = std::move(*first);
        timers_.erase(first);
        return due;
    }

    CDeviceTransport& transport_;
    std::atomic<int64_t> nowMs_{0};
    std::mutex lock_;
    std::vector<Timer> timers_;
    uint64_t next_ = 0;
};

}  // namespace jrv::test
