// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Round-trip times of the fleet, kept as a histogram of buckets about 1.5 %
// wide: a long run at full speed makes hundreds of millions of samples, too
// many to keep one by one, and percentiles at that precision are plenty.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace jrv {

constexpr int LATENCY_SUB_BITS = 6;  // 64 buckets per power of two
constexpr int LATENCY_BUCKETS = (64 - LATENCY_SUB_BITS + 1) * (1 << LATENCY_SUB_BITS);

// A copy of a histogram that can be added up, compared and read.
struct LatencySnapshot {
    std::array<uint64_t, LATENCY_BUCKETS> counts{};
    uint64_t maxNanoseconds = 0;
    uint64_t sumNanoseconds = 0;  // of every sample: the live figures' histogram sum

    void Add(const LatencySnapshot& other);
    // The counts that came after `earlier` (a snapshot of the same histograms);
    // the maximum is that of this snapshot.
    LatencySnapshot Since(const LatencySnapshot& earlier) const;
    uint64_t Total() const;
    // The value below which the fraction q (0..1) of the samples lie: the
    // middle of its bucket, never above the largest sample. 0 when empty.
    uint64_t Percentile(double q) const;
};

// Written by one thread, read at any time by others.
class CLatencyHistogram {
public:
    void Record(uint64_t nanoseconds);
    void AddTo(LatencySnapshot& snapshot) const;

private:
    std::array<std::atomic<uint64_t>, LATENCY_BUCKETS> counts_{};
    std::atomic<uint64_t> max_{0};
    std::atomic<uint64_t> sum_{0};
};

int LatencyBucket(uint64_t nanoseconds);
// The smallest value of a bucket.
uint64_t LatencyBucketLow(int bucket);
uint64_t LatencyBucketMiddle(int bucket);

}  // namespace jrv
