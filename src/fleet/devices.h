// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The device numbers of a fleet and the slices that shards of it run.
#pragma once

namespace jrv {

// The largest fleet: device numbers run from 1 to this.
constexpr int FLEET_MAX_DEVICES = 100000000;

// Device numbers first..last (dev-000001 is 1).
struct DeviceRange {
    int first = 1;
    int last = 0;
    int Count() const { return last - first + 1; }
    bool operator==(const DeviceRange&) const = default;
};

// Slice `index` (1..count) of the numbers 1..devices: the count slices differ
// in size by at most one and together are exactly 1..devices, so N machines
// given the same --devices run exactly the devices of one run.
DeviceRange FleetSlice(int devices, int index, int count);

}  // namespace jrv
