#include "codec/device_builders.h"

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "codec/field_writers.h"
#include "codec/message_catalogue.h"

namespace jrv {
namespace {

// The formatted print of a document, as wire bytes.
std::string PrintForWire(const cJSON* document, WireEncoding encoding) {
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(document), &cJSON_free);
    if (!printed) return {};
    return ToWireText(printed.get(), encoding);
}


void WriteConnectHead(PacketBuffer& packet, uint8_t flags) {
    WriteString(packet, PROTOCOL_NAME);
    WriteByte(packet, PROTOCOL_VERSION);
    WriteByte(packet, flags);
    WriteUint16(packet, KEEP_ALIVE);
}

}  // namespace

PacketPtr PacketConnectApiKey(std::string_view deviceId, std::string_view apiKey) {
    auto packet = StartPacket(MSG_CONNECT, static_cast<uint32_t>(13 + deviceId.size() + apiKey.size()));
    if (!packet) return packet;
    WriteConnectHead(*packet, CONNECT_FLAGS_API_KEY);
    WriteString(*packet, deviceId);
    WriteString(*packet, apiKey);
    return packet;
}

PacketPtr PacketConnectAuthInfo(std::string_view projectId, std::string_view authInfo) {
    auto packet = StartPacket(MSG_CONNECT, static_cast<uint32_t>(15 + projectId.size() + authInfo.size()));
    if (!packet) return packet;
    WriteConnectHead(*packet, CONNECT_FLAGS_AUTH_INFO);
    WriteUint16(*packet, 0);  // device ID high and low
    WriteString(*packet, projectId);
    WriteString(*packet, authInfo);
    return packet;
}

PacketPtr PacketPushData(std::string_view deviceId, std::span<const uint8_t> data) {
    auto packet = StartPacket(MSG_PUSH_DATA, static_cast<uint32_t>(2 + deviceId.size() + data.size()));
    if (!packet) return packet;
    WriteString(*packet, deviceId);
    WriteBytes(*packet, data);
    return packet;
}

PacketPtr StartSaveData(uint32_t payloadLength, std::optional<std::string_view> deviceId, uint16_t messageNumber,
                        uint8_t dataType) {
    uint32_t options = 0;
    uint8_t flags = 0;
    if (deviceId) {
        options += static_cast<uint32_t>(2 + deviceId->size());
        flags |= SAVE_FLAG_DEVICE_ID;
    }
    if (messageNumber != 0) {
        options += 2;
        flags |= SAVE_FLAG_MSG_NUMBER;
    }
    auto packet = StartPacket(MSG_SAVE_DATA, 2 + options + payloadLength);  // 2: flags and data type
    if (!packet) return packet;
    WriteByte(*packet, flags);
    if (deviceId) WriteString(*packet, *deviceId);
    if (messageNumber != 0) WriteUint16(*packet, messageNumber);
    WriteByte(*packet, dataType);
    return packet;
}

PacketPtr PacketSaveJson(std::optional<std::string_view> deviceId, const cJSON* document, uint8_t dataType,
                         uint16_t messageNumber, WireEncoding encoding) {
    const std::string json = PrintForWire(document, encoding);
    auto packet = StartSaveData(static_cast<uint32_t>(2 + json.size()), deviceId, messageNumber, dataType);
    if (packet) WriteString(*packet, json);
    return packet;
}

PacketPtr PacketSaveBinary(std::optional<std::string_view> deviceId, const cJSON* description,
                           std::span<const uint8_t> data, uint16_t messageNumber, WireEncoding encoding) {
    const std::string json = PrintForWire(description, encoding);
    if (json.size() > MAX_STRING_FIELD) return nullptr;
    if (data.size() > MAX_BINARY_DATA) return nullptr;
    if (cJSON_GetObjectItem(description, "ds_id") == nullptr) return nullptr;
    auto packet = StartSaveData(static_cast<uint32_t>(6 + json.size() + data.size()), deviceId, messageNumber,
                                SAVE_BINARY);
    if (!packet) return packet;
    WriteString(*packet, json);
    WriteUint32(*packet, static_cast<uint32_t>(data.size()));
    WriteBytes(*packet, data);
    return packet;
}

PacketPtr PacketPing() { return StartPacket(MSG_PING, 0); }

}  // namespace jrv
