// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's figures of its accepted devices, for a page's table.
#include "server/simulated_server.h"

namespace jrv {

// On a network thread only that thread's own shard is read; from elsewhere, where CurrentShard
// gives null, the shards are walked in turn.
std::vector<DeviceStats> CSimulatedServer::DeviceStatsHere() {
    std::vector<DeviceStats> stats;
    Shard* current = CurrentShard();
    for (const Shard& shard : shards_) {
        if (current != nullptr && &shard != current) continue;
        for (const DeviceRecord& device : shard.devices) {
            // Connections without an accepted connect request have no table row to match.
            if (!device.connected) continue;
            stats.push_back({AddressText(device.address, device.port), device.connectedAt, device.lastActivity,
                             device.packets});
        }
    }
    return stats;
}

}  // namespace jrv
