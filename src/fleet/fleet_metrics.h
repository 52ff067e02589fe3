// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The live figures of `fleet --metrics`: the counts and round trips of every
// worker so far, read at each scrape.
#pragma once

#include <functional>

#include "fleet/run.h"
#include "metrics/metrics_registry.h"

namespace jrv {

// The histogram's bounds are edges of the report's own buckets (four per
// power of two, about 1 µs to 120 s), so the shards' figures add up exactly as
// their reports do.
HistogramSample RoundTripHistogram(const LatencySnapshot& latency);

void AddFleetMetrics(CMetricsRegistry& registry, std::function<FleetProgress()> sample);

}  // namespace jrv
