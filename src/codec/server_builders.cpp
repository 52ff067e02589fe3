#include "codec/server_builders.h"

#include "codec/field_writers.h"
#include "codec/message_catalogue.h"

namespace jrv {

PacketPtr PacketConnectResponse(uint8_t returnCode) {
    auto packet = StartPacket(MSG_CONNECT_RESP, 2);
    if (!packet) return packet;
    WriteByte(*packet, 0);
    WriteByte(*packet, returnCode);
    return packet;
}

PacketPtr PacketClose(uint8_t errorCode) {
    auto packet = StartPacket(MSG_CLOSE, 1);
    if (packet) WriteByte(*packet, errorCode);
    return packet;
}

PacketPtr PacketPingResponse() { return StartPacket(MSG_PING_RESP, 0); }

PacketPtr PacketSaveDataResponse(uint16_t messageNumber) {
    auto packet = StartPacket(MSG_SAVE_DATA_RESP, 4);
    if (!packet) return packet;
    WriteByte(*packet, SAVE_ACK_FLAG);
    WriteUint16(*packet, messageNumber);
    WriteByte(*packet, 0);
    return packet;
}

PacketPtr PacketCommandRequest(std::string_view commandId, std::span<const uint8_t> body) {
    const uint32_t bodyPart = body.empty() ? 0 : static_cast<uint32_t>(4 + body.size());
    auto packet = StartPacket(MSG_CMD_REQ, static_cast<uint32_t>(2 + commandId.size()) + bodyPart);
    if (!packet) return packet;
    WriteString(*packet, commandId);
    if (!body.empty()) {
        WriteUint32(*packet, static_cast<uint32_t>(body.size()));
        WriteBytes(*packet, body);
    }
    return packet;
}

}  // namespace jrv
