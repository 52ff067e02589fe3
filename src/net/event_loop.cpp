// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/event_loop.h"

#include <algorithm>

namespace jrv {

namespace {

// The loop the calling thread runs, if any.
thread_local const CEventLoop* currentLoop = nullptr;

// A wait never runs longer than this, whatever is due.
constexpr int LONGEST_WAIT_MS = 60'000;

int MillisecondsUntil(CEventLoop::Clock::time_point when) {
    const auto left = when - CEventLoop::Clock::now();
    if (left <= CEventLoop::Clock::duration::zero()) return 0;
    // Rounded up: a loop that woke early would only spin.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(millis)>(millis, LONGEST_WAIT_MS));
}

}  // namespace

CEventLoop::~CEventLoop() {
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

void CEventLoop::Post(std::function<void()> task) {
    {
        std::lock_guard guard(taskLock_);
        tasks_.push_back(std::move(task));
        queued_.fetch_add(1, std::memory_order_release);
    }
    if (!IsCurrent()) poller_.Wake();
}

void CEventLoop::AddTimer(Clock::time_point when, std::function<void()> task) {
    {
        std::lock_guard guard(taskLock_);
        timers_.emplace(when, std::move(task));
        queued_.fetch_add(1, std::memory_order_release);
    }
    if (!IsCurrent()) poller_.Wake();
}

void CEventLoop::Start(PassFunction pass) {
    running_ = true;
    try {
        thread_ = std::thread([this, pass = std::move(pass)] { RunUntilEnd(pass); });
    } catch (...) {
        running_ = false;
        throw;
    }
}

// One wait per pass, in the loop's own readiness set.
void CEventLoop::Run(const PassFunction& pass) {
    running_ = true;
    RunUntilEnd(pass);
}

// A Quit that came before the thread began holds: the loop then ends at once.
void CEventLoop::RunUntilEnd(const PassFunction& pass) {
    const CEventLoop* outer = std::exchange(currentLoop, this);
    while (running_.load(std::memory_order_acquire)) {
        const int count = poller_.Wait(ready_, WaitTime());
        if (!running_.load(std::memory_order_acquire)) break;
        if (!pass(std::span<const Readiness>(ready_.data(), static_cast<size_t>(count)))) break;
    }
    currentLoop = outer;
}

void CEventLoop::Quit() {
    running_.store(false, std::memory_order_release);
    poller_.WakeNow();  // whatever wake is on its way: the loop must see the end now
}

void CEventLoop::Join() {
    if (thread_.joinable()) thread_.join();
}

void CEventLoop::Detach() {
    if (thread_.joinable()) thread_.detach();
}

bool CEventLoop::IsCurrent() const { return currentLoop == this; }

void CEventLoop::RunTasks() {
    if (queued_.load(std::memory_order_acquire) == 0) return;
    std::vector<std::function<void()>> tasks;
    std::vector<std::function<void()>> timed;
    {
        std::lock_guard guard(taskLock_);
        tasks.swap(tasks_);
        const auto now = Clock::now();
        while (!timers_.empty() && timers_.begin()->first <= now) {
            timed.push_back(std::move(timers_.begin()->second));
            timers_.erase(timers_.begin());
        }
        queued_.store(tasks_.size() + timers_.size(), std::memory_order_relaxed);
    }
    for (auto* list : {&tasks, &timed}) {
        for (auto& task : *list) {
            if (!running_.load(std::memory_order_acquire)) return;
            task();
        }
    }
}

void CEventLoop::DropTasks() {
    std::lock_guard guard(taskLock_);
    tasks_.clear();
    timers_.clear();
    queued_.store(0, std::memory_order_relaxed);
}

// Until a task, a timer or a descriptor needs the loop: at once when the last
// pass left work, else up to the next timer, else for good.
int CEventLoop::WaitTime() {
    std::optional<Clock::time_point> soonest = std::exchange(deadline_, std::nullopt);
    if (std::exchange(again_, false)) return 0;
    // A task handed in after this look wakes the wait itself.
    if (queued_.load(std::memory_order_acquire) != 0) {
        std::lock_guard guard(taskLock_);
        if (!tasks_.empty()) return 0;
        if (!timers_.empty() && (!soonest || timers_.begin()->first < *soonest)) soonest = timers_.begin()->first;
    }
    return soonest ? MillisecondsUntil(*soonest) : -1;
}

}  // namespace jrv
