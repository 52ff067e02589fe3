// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/device_builders.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <string>

#include "codec/message_catalogue.h"

namespace jrv {
namespace {

// The formatted print of a document, as wire bytes.
std::string PrintForWire(const cJSON* document, WireEncoding encoding) {
    // cJSON_Print hands over memory that must go back through cJSON_free, so the pointer carries
    // that deleter and frees it on either return.
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(document), &cJSON_free);
    if (!printed) return {};
    return ToWireText(printed.get(), encoding);
}

// A delimited text's first two bytes are its custom bytes.
void SplitCustomBytes(std::string_view text, MessageValues& values) {
    // Clamping to the text's length keeps both substr calls in range: a one-byte text becomes one
    // custom byte and an empty rest, an empty text gives two empty parts.
    const size_t custom = std::min<size_t>(text.size(), CUSTOM_BYTE_COUNT);
    values.customBytes = text.substr(0, custom);
    values.text = text.substr(custom);
}


// Save data's values: the flags announce the device ID when given and the
// message number when not 0.
MessageValues SaveValues(std::optional<std::string_view> deviceId, uint16_t messageNumber, uint8_t dataType) {
    // Each save-data builder here gets its values from this method, so a flag and the field it
    // announces are set in one place.
    MessageValues values;
    // Being given decides, not the content: an empty but present device ID still sets its flag.
    if (deviceId) {
        values.flags |= SAVE_FLAG_DEVICE_ID;
        values.deviceId = *deviceId;
    }
    if (messageNumber != 0) values.flags |= SAVE_FLAG_MSG_NUMBER;
    values.messageNumber = messageNumber;
    values.dataType = dataType;
    return values;
}

// The lookup result is dereferenced at once, so the catalogue must hold an entry for
// MSG_SAVE_DATA. The connect, push and ping builders depend on their own entries in the same way.
const MessageDescriptor& SaveData() { return *FindMessageDescriptor(MSG_SAVE_DATA); }

}  // namespace

PacketPtr PacketConnectApiKey(std::string_view deviceId, std::string_view apiKey) {
    // The API key travels as the secret beside the device ID; the flags tell this form of connect
    // from the one with auth info.
    return BuildPacket(*FindMessageDescriptor(MSG_CONNECT),
                       {.flags = CONNECT_FLAGS_API_KEY, .deviceId = deviceId, .secret = apiKey});
}

PacketPtr PacketConnectAuthInfo(std::string_view projectId, std::string_view authInfo) {
    // Here the project ID fills the user ID and the auth info the secret; no device ID is set,
    // unlike in the API key form.
    return BuildPacket(*FindMessageDescriptor(MSG_CONNECT),
                       {.flags = CONNECT_FLAGS_AUTH_INFO, .secret = authInfo, .userId = projectId});
}

PacketPtr PacketPushData(std::string_view deviceId, std::span<const uint8_t> data) {
    return BuildPacket(*FindMessageDescriptor(MSG_PUSH_DATA), {.deviceId = deviceId, .payload = data});
}

PacketPtr StartSaveData(uint32_t payloadLength, std::optional<std::string_view> deviceId, uint16_t messageNumber,
                        uint8_t dataType) {
    // The payload length is needed before the payload exists because the remaining length stands
    // in front of the body. The caller must then write exactly that many bytes, or the packet's
    // announced length is wrong.
    return StartMessagePacket(SaveData(), SaveValues(deviceId, messageNumber, dataType), payloadLength);
}

PacketPtr PacketSaveJson(std::optional<std::string_view> deviceId, const cJSON* document, uint8_t dataType,
                         uint16_t messageNumber, WireEncoding encoding) {
    // The print is a named local so that it lives until BuildPacket has returned, even if
    // values.text only refers to it.
    const std::string json = PrintForWire(document, encoding);
    MessageValues values = SaveValues(deviceId, messageNumber, dataType);
    values.text = json;
    return BuildPacket(SaveData(), values);
}

PacketPtr PacketSaveBinary(std::optional<std::string_view> deviceId, const cJSON* description,
                           std::span<const uint8_t> data, uint16_t messageNumber, WireEncoding encoding) {
    const std::string json = PrintForWire(description, encoding);
    // Measured after the conversion, because the limit applies to wire bytes and the encoding can
    // change the length. Exactly 65535 bytes still pass.
    if (json.size() > MAX_STRING_FIELD) return nullptr;
    if (data.size() > MAX_BINARY_DATA) return nullptr;
    // Only the member's presence is tested; its type and value are not looked at.
    if (cJSON_GetObjectItem(description, "ds_id") == nullptr) return nullptr;
    MessageValues values = SaveValues(deviceId, messageNumber, SAVE_BINARY);
    values.text = json;
    values.payload = data;
    return BuildPacket(SaveData(), values);
}

PacketPtr PacketSaveText(std::optional<std::string_view> deviceId, uint16_t messageNumber, std::string_view text) {
    MessageValues values = SaveValues(deviceId, messageNumber, SAVE_DELIMITED);
    // Splits after SaveValues has set the flags and type, and fills only the two text parts, so
    // the order of the two calls does not matter to the result.
    SplitCustomBytes(text, values);
    return BuildPacket(SaveData(), values);
}

PacketPtr PacketSaveTextWithTime(std::optional<std::string_view> deviceId, uint16_t messageNumber,
                                 const PacketTime& time, std::string_view text) {
    MessageValues values = SaveValues(deviceId, messageNumber, SAVE_DELIMITED_TIME);
    values.time = time;
    // The time is a field of its own, so the custom bytes are still the first two of the caller's
    // text, not of the time.
    SplitCustomBytes(text, values);
    return BuildPacket(SaveData(), values);
}

PacketPtr PacketSaveFloats(std::optional<std::string_view> deviceId, uint16_t messageNumber, const PacketTime& time,
                           std::span<const FloatPoint> points) {
    MessageValues values = SaveValues(deviceId, messageNumber, SAVE_FLOAT_TIME);
    values.time = time;
    values.points = points;
    return BuildPacket(SaveData(), values);
}

PacketPtr PacketPing() { return BuildPacket(*FindMessageDescriptor(MSG_PING), {}); }

}  // namespace jrv
