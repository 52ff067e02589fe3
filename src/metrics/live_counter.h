// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A count kept by one thread and read by any: the figures behind live
// metrics. One writer, so a plain load and store keep every reader's view
// whole without the cost of a locked add on the path that counts.
#pragma once

#include <atomic>
#include <cstdint>

namespace jrv {

class CLiveCounter {
public:
    // Only from the one thread that owns the counter.
    void Add(int64_t n = 1) {
        value_.store(value_.load(std::memory_order_relaxed) + static_cast<uint64_t>(n), std::memory_order_relaxed);
    }
    uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> value_{0};
};

}  // namespace jrv
