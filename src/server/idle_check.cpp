// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's own initiatives: dropping silent devices.
#include "codec/server_builders.h"
#include "server/simulated_server.h"

namespace jrv {

// On a network thread, its own devices (the owner posts this to every one);
// elsewhere, every device.
void CSimulatedServer::CheckIdleDevices() {
    const int64_t now = Now();
    Shard* current = CurrentShard();
    // A wake that crossed a device's wait would leave it waiting: taken again here at the latest.
    if (current != nullptr && !current->budgetWaiting.empty()) TakeWaiting(LoopOf(*current));
    for (Shard& shard : shards_) {
        if (current != nullptr && &shard != current) continue;
        for (auto device = shard.devices.begin(); device != shard.devices.end();) {
            const int64_t elapsed = now - device->lastActivity;
            if (elapsed < 0 || elapsed <= idleLimit_) {  // a clock that went back keeps the device
                ++device;
                continue;
            }
            if (const PacketPtr packet = PacketClose(IDLE_CLOSE_REASON)) {
                Send(PacketBytes(*packet), Recipient{LoopOf(shard), device->socket});
            }
            ReportAllLeftOut(*device);
            std::string entry =
                DeviceEntry(DROPPED_DEVICE, device->deviceId, device->address, device->port, DEVICE_IDLE_TEXT);
            ServerLogFacts facts;
            if (log_.WantsFacts()) facts = DeviceFacts(false, device->deviceId, device->address, device->port);
            socket_.CloseClient(device->socket);
            {
                std::lock_guard guard(tableLock_);
                table_.RemoveRow(AddressText(device->address, device->port));
            }
            pendingInUse_ -= device->budgeted;
            shard.bySocket.Erase(device->socket);
            device = shard.devices.erase(device);
            KeepEntry(std::move(entry), std::move(facts));
        }
    }
}

}  // namespace jrv
