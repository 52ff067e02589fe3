// CSimulatedServer: the server logic that plays the device cloud towards the
// devices connected to a CTCPSocket. It cuts each device's byte stream into
// packets, analyses each one, applies the connection rules, answers like the
// cloud, closes devices that break the rules or stay silent, pushes commands,
// and reports everything in its log and its device table.
//
// One thread at a time touches it: the thread the socket's handlers run on.
// Headless, that is the network thread, and the owner posts CheckIdleDevices
// and PushCommand there (CTCPSocket::Post); in the window it is the UI thread.
// Nothing here shows anything: message-box texts come back as results.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "codec/packet_record.h"
#include "codec/wire_text.h"
#include "server/device_record.h"
#include "server/device_transport.h"
#include "server/device_table.h"
#include "server/server_clock.h"
#include "server/server_log.h"
#include "server/server_texts.h"
#include "server/socket_types.h"

namespace jrv {

class CSimulatedServer final : public CClientEventHandler {
public:
    explicit CSimulatedServer(CDeviceTransport& socket, WireEncoding encoding = DEFAULT_WIRE_ENCODING,
                              ServerClock clock = SystemNow);

    // The socket's notifications.
    void OnClientEvent(const ClientEvent& event) override;
    void OnClientData(const ClientEvent& event, int count) override;

    // Reason 0 does nothing. Otherwise sends a close message with that error
    // code, closes the connection and forgets the device. Logs nothing.
    void CloseDevice(uint8_t reason, SocketHandle socket);
    void SendConnectResponse(uint8_t returnCode, SocketHandle socket);
    void SendPingResponse(SocketHandle socket);
    void SendSaveDataResponse(int messageNumber, SocketHandle socket);  // low 16 bits

    // Drops every device silent for more than the idle limit.
    void CheckIdleDevices();
    // Sends a command request to the device of the selected row: the content
    // of the file named by dataOrPath, or else the text itself. Gives the
    // message-box text, or the empty text when the push was sent and logged.
    std::string PushCommand(int selectedRow, std::string_view dataOrPath);

    // At the server's stop: forgets every device and empties the table.
    void ClearDevices();

    void SetIdleLimit(int64_t seconds) { idleLimit_ = seconds; }
    int64_t IdleLimit() const { return idleLimit_; }

    CServerLog& Log() { return log_; }
    const CServerLog& Log() const { return log_; }
    CDeviceTable& Table() { return table_; }
    const CDeviceTable& Table() const { return table_; }
    // In order of connection.
    const std::list<DeviceRecord>& Devices() const { return devices_; }

private:
    using DeviceList = std::list<DeviceRecord>;

    DeviceRecord* Find(SocketHandle socket);
    void Forget(SocketHandle socket);
    // Handles one whole packet of the device; false when it closed the device.
    bool HandlePacket(DeviceRecord& record, std::span<const uint8_t> packet);
    void LogForwardImage(const DeviceRecord& record, const PacketRecord& save, std::string_view target);
    void Send(std::span<const uint8_t> bytes, SocketHandle socket);
    int64_t Now() const;

    CDeviceTransport& socket_;
    WireEncoding encoding_;
    ServerClock clock_;
    int64_t idleLimit_ = IDLE_LIMIT;
    CServerLog log_;
    CDeviceTable table_;
    DeviceList devices_;
    std::unordered_map<SocketHandle, DeviceList::iterator> bySocket_;
    std::string analysisText_;  // reused from packet to packet
};

}  // namespace jrv
