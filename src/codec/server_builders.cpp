// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/server_builders.h"

#include "codec/message_catalogue.h"
#include "codec/message_writer.h"

namespace jrv {

// Builds the packets a cloud sends to a device, each by handing BuildPacket the catalogue
// descriptor of its message type and the values for its fields. The descriptor pointer is
// dereferenced unchecked, so each type named here must stay in the catalogue.
PacketPtr PacketConnectResponse(uint8_t returnCode) {
    return BuildPacket(*FindMessageDescriptor(MSG_CONNECT_RESP), {.flags = 0, .code = returnCode});
}

PacketPtr PacketClose(uint8_t errorCode) {
    return BuildPacket(*FindMessageDescriptor(MSG_CLOSE), {.code = errorCode});
}

PacketPtr PacketPingResponse() { return BuildPacket(*FindMessageDescriptor(MSG_PING_RESP), {}); }

PacketPtr PacketSaveDataResponse(uint16_t messageNumber) {
    return BuildPacket(*FindMessageDescriptor(MSG_SAVE_DATA_RESP),
                       {.flags = SAVE_ACK_FLAG, .messageNumber = messageNumber, .code = 0});
}

PacketPtr PacketCommandRequest(std::string_view commandId, std::span<const uint8_t> body) {
    // The command ID goes in text and the body in payload, the same members PacketRecord keeps
    // them in after reading.
    return BuildPacket(*FindMessageDescriptor(MSG_CMD_REQ), {.text = commandId, .payload = body});
}

}  // namespace jrv
