// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/latency.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace jrv {

namespace {
constexpr uint64_t SUB_COUNT = uint64_t{1} << LATENCY_SUB_BITS;
}

// Values below 2 × SUB_COUNT have a bucket each; above, every power of two is
// cut into SUB_COUNT buckets by the bits after the leading one.
int LatencyBucket(uint64_t nanoseconds) {
    if (nanoseconds < 2 * SUB_COUNT) return static_cast<int>(nanoseconds);
    const int shift = std::bit_width(nanoseconds) - 1 - LATENCY_SUB_BITS;
    const uint64_t mantissa = nanoseconds >> shift;  // SUB_COUNT .. 2 × SUB_COUNT − 1
    return static_cast<int>((shift + 1) * SUB_COUNT + (mantissa - SUB_COUNT));
}

uint64_t LatencyBucketLow(int bucket) {
    const auto index = static_cast<uint64_t>(bucket);
    if (index < 2 * SUB_COUNT) return index;
    return (SUB_COUNT + index % SUB_COUNT) << (index / SUB_COUNT - 1);
}

uint64_t LatencyBucketMiddle(int bucket) {
    const auto index = static_cast<uint64_t>(bucket);
    if (index < 2 * SUB_COUNT) return index;
    const uint64_t shift = index / SUB_COUNT - 1;
    const uint64_t low = (SUB_COUNT + index % SUB_COUNT) << shift;
    return low + ((uint64_t{1} << shift) >> 1);
}

void LatencySnapshot::Add(const LatencySnapshot& other) {
    for (size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
    maxNanoseconds = std::max(maxNanoseconds, other.maxNanoseconds);
    sumNanoseconds += other.sumNanoseconds;
}

LatencySnapshot LatencySnapshot::Since(const LatencySnapshot& earlier) const {
    LatencySnapshot difference;
    for (size_t i = 0; i < counts.size(); ++i) difference.counts[i] = counts[i] - earlier.counts[i];
    difference.maxNanoseconds = maxNanoseconds;
    difference.sumNanoseconds = sumNanoseconds - earlier.sumNanoseconds;
    return difference;
}

uint64_t LatencySnapshot::Total() const {
    uint64_t total = 0;
    for (uint64_t count : counts) total += count;
    return total;
}

uint64_t LatencySnapshot::Percentile(double q) const {
    const uint64_t total = Total();
    if (total == 0) return 0;
    const auto rank = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(q * static_cast<double>(total))));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        seen += counts[i];
        if (seen >= rank) return std::min(LatencyBucketMiddle(static_cast<int>(i)), maxNanoseconds);
    }
    return maxNanoseconds;
}

void CLatencyHistogram::Record(uint64_t nanoseconds) {
    // One writer: a plain load and store keep the readers' view whole without
    // the cost of a locked add.
    auto& count = counts_[static_cast<size_t>(LatencyBucket(nanoseconds))];
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (nanoseconds > max_.load(std::memory_order_relaxed)) max_.store(nanoseconds, std::memory_order_relaxed);
    sum_.store(sum_.load(std::memory_order_relaxed) + nanoseconds, std::memory_order_relaxed);
}

void CLatencyHistogram::AddTo(LatencySnapshot& snapshot) const {
    for (size_t i = 0; i < counts_.size(); ++i) snapshot.counts[i] += counts_[i].load(std::memory_order_relaxed);
    snapshot.maxNanoseconds = std::max(snapshot.maxNanoseconds, max_.load(std::memory_order_relaxed));
    snapshot.sumNanoseconds += sum_.load(std::memory_order_relaxed);
}

}  // namespace jrv
