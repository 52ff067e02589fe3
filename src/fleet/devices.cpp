// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/devices.h"

#include <cstdint>

namespace jrv {

DeviceRange FleetSlice(int devices, int index, int count) {
    const int64_t total = devices;
    return {static_cast<int>((index - 1) * total / count + 1), static_cast<int>(index * total / count)};
}

}  // namespace jrv
