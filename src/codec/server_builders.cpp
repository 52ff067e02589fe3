/*
 * Builds the packets the cloud side sends. A builder works out the size of its fields first and
 * passes it to StartPacket, then writes those fields one after another, so the size and the writes
 * have to agree. The ping response has no fields and passes 0. A null result from StartPacket is
 * handed on to the caller with nothing written.
 */
#include "codec/server_builders.h"

#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/message_fields.h"

namespace jrv {

PacketPtr PacketConnectResponse(uint8_t returnCode) {
    auto packet = StartPacket(MSG_CONNECT_RESP, FixedBytes(CONNECT_RESPONSE_FIELDS));
    if (!packet) return packet;
    WriteNumberField(*packet, RESPONSE_FLAGS_FIELD, 0);
    WriteNumberField(*packet, RETURN_CODE_FIELD, returnCode);
    return packet;
}

PacketPtr PacketClose(uint8_t errorCode) {
    auto packet = StartPacket(MSG_CLOSE, FixedBytes(CLOSE_FIELDS));
    if (packet) WriteNumberField(*packet, CLOSE_CODE_FIELD, errorCode);
    return packet;
}

PacketPtr PacketPingResponse() { return StartPacket(MSG_PING_RESP, 0); }

PacketPtr PacketSaveDataResponse(uint16_t messageNumber) {
    auto packet = StartPacket(MSG_SAVE_DATA_RESP, FixedBytes(SAVE_RESPONSE_FIELDS));
    if (!packet) return packet;
    WriteNumberField(*packet, ACK_FLAGS_FIELD, SAVE_ACK_FLAG);
    WriteNumberField(*packet, ACK_NUMBER_FIELD, messageNumber);
    WriteNumberField(*packet, ACK_RESULT_FIELD, 0);
    return packet;
}

PacketPtr PacketCommandRequest(std::string_view commandId, std::span<const uint8_t> body) {
    // Covers the length field and the body together, or 0 for an empty body. The write further
    // down is guarded by the same test; if the two differ, the size given to StartPacket no longer
    // matches what is written.
    const uint32_t bodyPart = body.empty() ? 0 : static_cast<uint32_t>(FixedBytes(COMMAND_BODY_FIELDS) + body.size());
    auto packet =
        StartPacket(MSG_CMD_REQ, static_cast<uint32_t>(FixedBytes(COMMAND_ID_FIELDS) + commandId.size()) + bodyPart);
    if (!packet) return packet;
    WriteString(*packet, commandId);
    if (!body.empty()) {
        WriteNumberField(*packet, BODY_LENGTH_FIELD, static_cast<uint32_t>(body.size()));
        WriteBytes(*packet, body);
    }
    return packet;
}

}  // namespace jrv
