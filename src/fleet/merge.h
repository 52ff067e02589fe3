// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reports of fleet shards that ran side by side, read back and added up into
// the report of the whole fleet.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/run.h"

namespace jrv {

// One report as `fleet --json` prints it. False with `error` naming the field
// when the text is not one (or its histogram has another bucket layout).
bool ParseFleetReportJson(std::string_view text, FleetReport& report, std::string& error);

// Every report in text, added to reports: JSON objects one after another (the output of many
// shards collected into one stream, as `kubectl logs` of each gives it);
// lines that begin no JSON object (a log's other lines) are passed over.
// False with `error` (naming the line) when an object is not a report, or
// when the text holds none.
bool ParseFleetReportsJson(std::string_view text, std::vector<FleetReport>& reports, std::string& error);

// Counts and histograms add up, the device ranges join, the rates add up (the
// shards ran at the same time) and the time is the longest shard's. Reports
// that say their shard: a shard given again is counted once and named in
// `repeatedShards`, the shards of 1..N no report ran in `missingShards` (both
// findings, not errors). False with `error` when reports cut the fleet into
// different numbers of shards, or overlap otherwise than whole (two reports
// share a device).
bool MergeFleetReports(std::span<const FleetReport> reports, FleetReport& merged, std::string& error);

}  // namespace jrv
