#include "server/simulated_server.h"

#include "analyser/device_analysis.h"
#include "codec/field_writers.h"
#include "codec/frame.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "codec/device_builders.h"
#include "server/server_rules.h"
#include "server/tcp_socket.h"

namespace jrv {

namespace {

// Wire bytes up to a first zero byte, as a text field holds them.
std::string_view UpToZero(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.substr(0, text.find('\0'));
}

}  // namespace

CSimulatedServer::CSimulatedServer(CDeviceTransport& socket, WireEncoding encoding, ServerClock clock)
    : socket_(socket), encoding_(encoding), clock_(std::move(clock)), log_(clock_) {}

int64_t CSimulatedServer::Now() const { return SecondsSinceEpoch(clock_()); }

DeviceRecord* CSimulatedServer::Find(SocketHandle socket) {
    const auto found = bySocket_.find(socket);
    return found == bySocket_.end() ? nullptr : &*found->second;
}

void CSimulatedServer::Forget(SocketHandle socket) {
    const auto found = bySocket_.find(socket);
    if (found == bySocket_.end()) return;
    devices_.erase(found->second);
    bySocket_.erase(found);
}

void CSimulatedServer::OnClientEvent(const ClientEvent& event) {
    if (event.kind == CLIENT_CONNECTED) {
        DeviceRecord record;
        record.socket = event.socket;
        record.address = event.address;
        record.port = static_cast<uint16_t>(event.port);
        record.lastActivity = Now();
        devices_.push_back(std::move(record));
        bySocket_[event.socket] = std::prev(devices_.end());
        return;
    }
    if (event.kind != CLIENT_DISCONNECTED) return;
    const DeviceRecord* record = Find(event.socket);
    if (record == nullptr) return;  // not ours: nothing to report
    std::string text = DeviceLogLine(RECEIVED_FROM_DEVICE, record->deviceId, event.address, event.port, DEVICE_LEFT_TEXT);
    text += "\r\n\r\n";
    Forget(event.socket);
    log_.AddLogEntry(text);
    table_.RemoveRow(AddressText(event.address, event.port));
}

void CSimulatedServer::OnClientData(const ClientEvent& event, int count) {
    DeviceRecord* record = Find(event.socket);
    if (record == nullptr || count <= 0) return;
    record->lastActivity = Now();
    record->pending.insert(record->pending.end(), event.data, event.data + count);

    // Packet by packet by the framed length: whatever follows a whole packet
    // is the start of the next one.
    size_t taken = 0;
    for (;;) {
        const std::span<const uint8_t> rest = std::span(record->pending).subspan(taken);
        const int frame = CheckFrame(rest);
        if (frame == FRAME_INCOMPLETE) break;
        if (frame == FRAME_MALFORMED) {
            std::string text(1, '[');
            text.append(AddressText(record->address, record->port)).append("]");
            text.append(MALFORMED_STREAM_TEXT).append("\r\n\r\n");
            record->pending.clear();
            log_.AddLogEntry(text);
            CloseDevice(MALFORMED_STREAM_REASON, event.socket);
            return;
        }
        if (!HandlePacket(*record, rest.first(static_cast<size_t>(frame)))) return;  // the device is gone
        taken += static_cast<size_t>(frame);
    }
    record->pending.erase(record->pending.begin(), record->pending.begin() + static_cast<ptrdiff_t>(taken));
}

bool CSimulatedServer::HandlePacket(DeviceRecord& record, std::span<const uint8_t> packet) {
    analysisText_.clear();
    PacketRecord read;
    const uint8_t result = AnalyseDevicePacket(packet, analysisText_, read, encoding_);
    const MessageRule& rule = FindMessageRule(record.connected, read.messageType, result);
    const SocketHandle socket = record.socket;

    // The device ID of a first-method connect request, as the listing shows it.
    const bool connectId = read.messageType == MSG_CONNECT && read.hasDeviceId;
    const std::string connectDeviceId = connectId ? FromWireText(UpToZero(read.deviceId), encoding_) : std::string();
    const std::string& shownId = rule.shownId == ShownDeviceId::CONNECT_FIELD ? connectDeviceId : record.deviceId;
    std::string text = DeviceLogLine(RECEIVED_FROM_DEVICE, shownId, record.address, record.port, rule.what);
    text += "\r\n";
    if (rule.tail == LogTail::HEX_TEXT) {
        AppendHexText(text, packet);
        text += "\r\n\r\n";
    } else {
        text.append(analysisText_).append("\r\n");
    }

    switch (rule.answer) {
        case Answer::ACCEPT_CONNECT: {
            record.connected = true;
            record.deviceId = connectDeviceId;
            record.wireDeviceId = UpToZero(read.deviceId);
            const int row = table_.AddRow(AddressText(record.address, record.port));
            table_.SetDeviceId(row, record.deviceId);
            table_.SelectRow(row);
            SendConnectResponse(CONNECT_RETURN_ACCEPTED, socket);
            break;
        }
        case Answer::REFUSE_CONNECT:
            SendConnectResponse(ConnectReturnCodeFor(result), socket);
            break;
        case Answer::PING:
            SendPingResponse(socket);
            break;
        case Answer::SAVE_DATA:
            if (read.messageNumber) SendSaveDataResponse(*read.messageNumber, socket);
            if (read.hasDeviceId) {
                const std::string target = FromWireText(UpToZero(read.deviceId), encoding_);
                if (!target.empty()) LogForwardImage(record, read, target);
            }
            break;
        case Answer::NO_ANSWER:
            break;
    }

    uint8_t reason = 0;
    if (rule.close == CloseWith::RESULT_CODE) reason = result;
    if (rule.close == CloseWith::MESSAGE_TYPE_REASON) reason = CloseReasonBeforeConnect(read.messageType);
    CloseDevice(reason, socket);  // the record and the packet are gone after this when reason is not 0
    log_.AddLogEntry(text);
    return reason == 0;
}

// The save data as it would be forwarded to its destination: flags 0x80, the
// sender's device ID, the data type and the payload exactly as received, with
// its remaining length computed from those parts. Shown, never sent.
void CSimulatedServer::LogForwardImage(const DeviceRecord& record, const PacketRecord& save,
                                       std::string_view target) {
    const std::string_view sender = record.wireDeviceId;
    PacketPtr image = StartSaveData(static_cast<uint32_t>(save.payload.size()), sender, 0, save.dataType);
    if (!image) return;
    WriteBytes(*image, save.payload);
    std::string text(SENT_TO_DEVICE);
    text.append(target).append("\r\n");
    AppendHexText(text, PacketBytes(*image));
    text += "\r\n\r\n";
    log_.AddLogEntry(text);
}

void CSimulatedServer::Send(std::span<const uint8_t> bytes, SocketHandle socket) { socket_.SendTo(socket, bytes); }

void CSimulatedServer::SendConnectResponse(uint8_t returnCode, SocketHandle socket) {
    if (const PacketPtr packet = PacketConnectResponse(returnCode)) Send(PacketBytes(*packet), socket);
}

void CSimulatedServer::SendPingResponse(SocketHandle socket) {
    if (const PacketPtr packet = PacketPingResponse()) Send(PacketBytes(*packet), socket);
}

void CSimulatedServer::SendSaveDataResponse(int messageNumber, SocketHandle socket) {
    if (const PacketPtr packet = PacketSaveDataResponse(static_cast<uint16_t>(messageNumber & 0xFFFF))) {
        Send(PacketBytes(*packet), socket);
    }
}

void CSimulatedServer::CloseDevice(uint8_t reason, SocketHandle socket) {
    if (reason == 0) return;
    if (const PacketPtr packet = PacketClose(reason)) Send(PacketBytes(*packet), socket);
    socket_.CloseClient(socket);
    const DeviceRecord* record = Find(socket);
    if (record == nullptr) return;
    const std::string addressText = AddressText(record->address, record->port);
    Forget(socket);
    table_.RemoveRow(addressText);
}

void CSimulatedServer::ClearDevices() {
    devices_.clear();
    bySocket_.clear();
    table_.ClearRows();
}

}  // namespace jrv
