// CSimulatedServer's own initiatives: dropping silent devices.
#include "codec/server_builders.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"

namespace jrv {

void CSimulatedServer::CheckIdleDevices() {
    const int64_t now = Now();
    for (auto device = devices_.begin(); device != devices_.end();) {
        const int64_t elapsed = now - device->lastActivity;
        if (elapsed < 0 || elapsed <= idleLimit_) {  // a clock that went back keeps the device
            ++device;
            continue;
        }
        if (const PacketPtr packet = PacketClose(IDLE_CLOSE_REASON)) Send(PacketBytes(*packet), device->socket);
        std::string text = DeviceLogLine(DROPPED_DEVICE, device->deviceId, device->address, device->port, DEVICE_IDLE_TEXT);
        text += "\r\n\r\n";
        socket_.CloseClient(device->socket);
        table_.RemoveRow(AddressText(device->address, device->port));
        bySocket_.erase(device->socket);
        device = devices_.erase(device);
        log_.AddLogEntry(text);
    }
}

}  // namespace jrv
