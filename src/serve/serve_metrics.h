// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The live figures of `serve --metrics`: what the server counted, read at
// each scrape.
#pragma once

#include "metrics/metrics_registry.h"
#include "server/log_writer.h"
#include "server/simulated_server.h"

namespace jrv {

void AddServeMetrics(CMetricsRegistry& registry, const CSimulatedServer& server, const CLogWriter& output);

}  // namespace jrv
