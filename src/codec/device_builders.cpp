/*
 * Builds each device packet in one pass: the body's length is added up, StartPacket makes the
 * buffer and writes type and length, and the field writers append the body in wire order. The
 * length goes out before the body, so a field added to the writes but not to the sum gives a
 * packet that is cut in the wrong place. Both save builders share StartSaveData for the head and
 * append their payload after it. A null from StartPacket is handed on before any field is written.
 */
#include "codec/device_builders.h"

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/message_fields.h"

namespace jrv {
namespace {

// The formatted print of a document, as wire bytes.
std::string PrintForWire(const cJSON* document, WireEncoding encoding) {
    // The print is allocated by cJSON and has to go back through cJSON_free, which the unique_ptr
    // does on both returns. A failed print becomes an empty text.
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(document), &cJSON_free);
    if (!printed) return {};
    return ToWireText(printed.get(), encoding);
}


// What is written here has to equal FixedBytes(CONNECT_HEAD_FIELDS) plus the size of
// PROTOCOL_NAME, the share both connect builders count for it.
void WriteConnectHead(PacketBuffer& packet, uint8_t flags) {
    WriteString(packet, PROTOCOL_NAME);
    WriteNumberField(packet, VERSION_FIELD, PROTOCOL_VERSION);
    WriteNumberField(packet, CONNECT_FLAGS_FIELD, flags);
    WriteNumberField(packet, KEEP_ALIVE_FIELD, KEEP_ALIVE);
}

}  // namespace

PacketPtr PacketConnectApiKey(std::string_view deviceId, std::string_view apiKey) {
    const auto length = static_cast<uint32_t>(FixedBytes(CONNECT_HEAD_FIELDS) + FixedBytes(CONNECT_API_KEY_FIELDS) +
                                              PROTOCOL_NAME.size() + deviceId.size() + apiKey.size());
    auto packet = StartPacket(MSG_CONNECT, length);
    if (!packet) return packet;
    WriteConnectHead(*packet, CONNECT_FLAGS_API_KEY);
    WriteString(*packet, deviceId);
    WriteString(*packet, apiKey);
    return packet;
}

PacketPtr PacketConnectAuthInfo(std::string_view projectId, std::string_view authInfo) {
    const auto length = static_cast<uint32_t>(FixedBytes(CONNECT_HEAD_FIELDS) + FixedBytes(CONNECT_AUTH_INFO_FIELDS) +
                                              PROTOCOL_NAME.size() + projectId.size() + authInfo.size());
    auto packet = StartPacket(MSG_CONNECT, length);
    if (!packet) return packet;
    WriteConnectHead(*packet, CONNECT_FLAGS_AUTH_INFO);
    WriteNumberField(*packet, DEVICE_ID_HIGH_LOW_FIELD, 0);
    WriteString(*packet, projectId);
    WriteString(*packet, authInfo);
    return packet;
}

// The data carries no count of its own; it ends where the remaining length ends.
PacketPtr PacketPushData(std::string_view deviceId, std::span<const uint8_t> data) {
    auto packet =
        StartPacket(MSG_PUSH_DATA, static_cast<uint32_t>(FixedBytes(PUSH_DATA_FIELDS) + deviceId.size() + data.size()));
    if (!packet) return packet;
    WriteString(*packet, deviceId);
    WriteBytes(*packet, data);
    return packet;
}

PacketPtr StartSaveData(uint32_t payloadLength, std::optional<std::string_view> deviceId, uint16_t messageNumber,
                        uint8_t dataType) {
    // An optional field has to appear alike in the length, the flags and the writes below.
    // WriteString puts two count bytes before the text, so a 9-byte device ID takes 11 bytes. An
    // ID that is present but empty still sets its flag and writes a count of 0.
    uint32_t options = 0;
    uint8_t flags = 0;
    if (deviceId) {
        options += static_cast<uint32_t>(DEVICE_ID_FIELD.Width() + deviceId->size());
        flags |= SAVE_FLAG_DEVICE_ID;
    }
    if (messageNumber != 0) {
        options += MESSAGE_NUMBER_FIELD.Width();
        flags |= SAVE_FLAG_MSG_NUMBER;
    }
    auto packet = StartPacket(MSG_SAVE_DATA, FixedBytes(SAVE_HEAD_FIELDS) + options + payloadLength);
    if (!packet) return packet;
    WriteNumberField(*packet, SAVE_FLAGS_FIELD, flags);
    if (deviceId) WriteString(*packet, *deviceId);
    if (messageNumber != 0) WriteNumberField(*packet, MESSAGE_NUMBER_FIELD, messageNumber);
    WriteNumberField(*packet, DATA_TYPE_FIELD, dataType);
    return packet;
}

PacketPtr PacketSaveJson(std::optional<std::string_view> deviceId, const cJSON* document, uint8_t dataType,
                         uint16_t messageNumber, WireEncoding encoding) {
    const std::string json = PrintForWire(document, encoding);
    const auto length = static_cast<uint32_t>(FixedBytes(SAVE_JSON_FIELDS) + json.size());
    auto packet = StartSaveData(length, deviceId, messageNumber, dataType);
    if (packet) WriteString(*packet, json);
    return packet;
}

PacketPtr PacketSaveBinary(std::optional<std::string_view> deviceId, const cJSON* description,
                           std::span<const uint8_t> data, uint16_t messageNumber, WireEncoding encoding) {
    const std::string json = PrintForWire(description, encoding);
    if (json.size() > MAX_STRING_FIELD) return nullptr;
    // With both sizes limited before the sum is formed, the 32-bit casts below lose nothing.
    if (data.size() > MAX_BINARY_DATA) return nullptr;
    // A null description prints as empty text and passes the size check, but is refused here
    // because cJSON finds no member in it.
    if (cJSON_GetObjectItem(description, "ds_id") == nullptr) return nullptr;
    auto packet = StartSaveData(static_cast<uint32_t>(FixedBytes(SAVE_BINARY_FIELDS) + json.size() + data.size()),
                                deviceId, messageNumber, SAVE_BINARY);
    if (!packet) return packet;
    WriteString(*packet, json);
    WriteNumberField(*packet, DATA_LENGTH_FIELD, static_cast<uint32_t>(data.size()));
    WriteBytes(*packet, data);
    return packet;
}

// Two bytes in all: the type and a single length byte of 0.
PacketPtr PacketPing() { return StartPacket(MSG_PING, 0); }

}  // namespace jrv
