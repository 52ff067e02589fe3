// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/scan_parts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "server/usable_cpus.h"

namespace jrv {
namespace {

// Beyond this the entries are read from memory no faster, and the machine is shared.
constexpr unsigned MAX_HELPERS = 7;

struct ScanJob {
    const std::function<void(size_t)>* part = nullptr;  // called only for a part taken below `parts`
    size_t parts = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
};

// Takes parts until none is left; whoever finishes the last one tells the caller.
void WorkOn(ScanJob& job) {
    for (size_t i = job.next++; i < job.parts; i = job.next++) {
        (*job.part)(i);
        if (++job.done == job.parts) {
            std::lock_guard guard(job.lock);
            job.finished.notify_all();
        }
    }
}

class CScanHelpers {
public:
    CScanHelpers() {
        const auto helpers = static_cast<unsigned>(std::min<size_t>(UsableCpuCount() - 1, MAX_HELPERS));
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                threads_.emplace_back([this](std::stop_token stop) { Serve(stop); });
            } catch (const std::system_error&) {
                break;  // fewer helpers: the caller does the rest
            }
        }
    }
    ~CScanHelpers() {
        for (std::jthread& thread : threads_) thread.request_stop();
        {
            std::lock_guard guard(lock_);
            ++generation_;
        }
        wake_.notify_all();
    }  // the threads are joined here

    void Run(size_t parts, const std::function<void(size_t)>& part) {
        auto job = std::make_shared<ScanJob>();
        job->part = &part;
        job->parts = parts;
        if (!threads_.empty()) {
            {
                std::lock_guard guard(lock_);
                job_ = job;
                ++generation_;
            }
            wake_.notify_all();
        }
        WorkOn(*job);
        std::unique_lock wait(job->lock);
        job->finished.wait(wait, [&] { return job->done.load() == job->parts; });
    }

private:
    void Serve(const std::stop_token& stop) {
        uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<ScanJob> job;
            {
                std::unique_lock wait(lock_);
                wake_.wait(wait, [&] { return generation_ != seen || stop.stop_requested(); });
                if (stop.stop_requested()) return;
                seen = generation_;
                job = job_;
            }
            if (job) WorkOn(*job);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    uint64_t generation_ = 0;
    std::shared_ptr<ScanJob> job_;  // the latest; a helper keeps its own share while on it
    std::vector<std::jthread> threads_;  // last: they stop and are joined before the rest goes
};

}  // namespace

void RunScanParts(size_t parts, const std::function<void(size_t)>& part) {
    if (parts == 0) return;
    static CScanHelpers helpers;
    helpers.Run(parts, part);
}

}  // namespace jrv
