// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The fleet's report as text, as one JSON object, and its progress line.
#pragma once

#include <string>
#include <vector>

#include "fleet/run.h"

namespace jrv {

std::string FormatFleetReport(const FleetReport& report);
// Shard numbers as the reports list them: "1, 3, 4".
std::string FormatShardList(const std::vector<int>& shards);
std::string FormatFleetReportJson(const FleetReport& report);

// One line without line end: devices up, requests, answers and the p99 of
// the answers in `recent`.
std::string FormatFleetProgress(const FleetProgress& progress, int devices, const LatencySnapshot& recent);

}  // namespace jrv
