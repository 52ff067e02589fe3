// Reports of fleet shards that ran side by side, read back and added up into
// the report of the whole fleet.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fleet/run.h"

namespace jrv {

// One report as `fleet --json` prints it. False with `error` naming the field
// when the text is not one (or its histogram has another bucket layout).
bool ParseFleetReportJson(std::string_view text, FleetReport& report, std::string& error);

// Counts and histograms add up, the device ranges join, the rates add up (the
// shards ran at the same time) and the time is the longest shard's. False
// with `error` when two reports share a device: the same shard twice.
bool MergeFleetReports(std::span<const FleetReport> reports, FleetReport& merged, std::string& error);

}  // namespace jrv
