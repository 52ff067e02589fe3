// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/packet_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace jrv {

namespace {

constexpr int WORKER_NICENESS = 10;

}  // namespace

// Shared by the worker and each Place it hands out, so a Place destroyed after the worker still
// has a live counter to add to.
struct CPacketWorker::Place::State {
    explicit State(size_t limit) : free(limit) {}
    std::atomic<size_t> free;
};

CPacketWorker::Place::Place(std::shared_ptr<State> state) : state_(std::move(state)) {}

CPacketWorker::Place::~Place() { ++state_->free; }

struct CPacketWorker::Threads {
    size_t count = 0;
    // Guards jobs, stopping and running; jobs themselves run without it.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> running;

    void Serve() {
        // Below the network threads: on a busy machine they, not the worker, get the cores.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICENESS);
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stopping || !jobs.empty(); });
            // Checked before the queue: once stopping is set, no further job is started.
            if (stopping) return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            guard.unlock();
            job();
            job = nullptr;  // what it holds goes before the next job is waited for
            guard.lock();
        }
    }
};

CPacketWorker::CPacketWorker(size_t threads, size_t places)
    : places_(std::make_shared<Place::State>(places)), threads_(std::make_unique<Threads>()) {
    threads_->count = threads == 0 ? 1 : threads;
}

// Jobs not yet started are dropped, while one already running is waited for by the join. The
// dropped ones are destroyed on return, outside the lock, so what they hold may run its own
// cleanup freely.
CPacketWorker::~CPacketWorker() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(threads_->lock);
        threads_->stopping = true;
        dropped.swap(threads_->jobs);
    }
    threads_->changed.notify_all();
    for (std::thread& thread : threads_->running) thread.join();
}

std::unique_ptr<CPacketWorker::Place> CPacketWorker::Reserve() {
    size_t free = places_->free.load();
    do {
        if (free == 0) return nullptr;
    } while (!places_->free.compare_exchange_weak(free, free - 1));
    return std::unique_ptr<Place>(new Place(places_));
}

void CPacketWorker::Run(std::function<void()> job) {
    {
        std::lock_guard guard(threads_->lock);
        if (threads_->stopping) return;
        threads_->jobs.push_back(std::move(job));
        Threads* threads = threads_.get();
        // The first job starts all the threads; later calls find them running. Their raw pointer
        // stays valid because the destructor joins them before threads_ goes.
        while (threads_->running.size() < threads_->count) {
            threads_->running.emplace_back([threads] { threads->Serve(); });
        }
    }
    threads_->changed.notify_one();
}

}  // namespace jrv
