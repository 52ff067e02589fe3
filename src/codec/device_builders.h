// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Packets as a device sends them. Texts are wire bytes (see wire_text.h); the
// result belongs to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "codec/field_readers.h"
#include "codec/message_writer.h"
#include "codec/packet_buffer.h"
#include "codec/wire_text.h"

struct cJSON;

namespace jrv {

PacketPtr PacketConnectApiKey(std::string_view deviceId, std::string_view apiKey);
PacketPtr PacketConnectAuthInfo(std::string_view projectId, std::string_view authInfo);
PacketPtr PacketPushData(std::string_view deviceId, std::span<const uint8_t> data);

// Data types 1, 3 and 4: the document goes out as cJSON's formatted print,
// converted to the wire encoding. A message number of 0 means none.
PacketPtr PacketSaveJson(std::optional<std::string_view> deviceId, const cJSON* document, uint8_t dataType,
                         uint16_t messageNumber, WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// Data type 2. Refused (nullptr) when the printed description exceeds 65535
// bytes, when there are more than 3 MiB of data, or when the description has
// no member "ds_id" (letter case ignored), checked in that order.
PacketPtr PacketSaveBinary(std::optional<std::string_view> deviceId, const cJSON* description,
                           std::span<const uint8_t> data, uint16_t messageNumber,
                           WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// Data types 5 and 6: a text whose first two bytes are its custom bytes, and
// for type 6 the default time before it. A message number of 0 means none.
PacketPtr PacketSaveText(std::optional<std::string_view> deviceId, uint16_t messageNumber, std::string_view text);
PacketPtr PacketSaveTextWithTime(std::optional<std::string_view> deviceId, uint16_t messageNumber,
                                 const PacketTime& time, std::string_view text);

// Data type 7: the default time and the points.
PacketPtr PacketSaveFloats(std::optional<std::string_view> deviceId, uint16_t messageNumber, const PacketTime& time,
                           std::span<const FloatPoint> points);

PacketPtr PacketPing();

// A save-data packet up to and including its data type byte: type, remaining
// length (computed from the payload's length and the options), flags, device ID
// when given and message number when not 0. The caller writes the payload.
PacketPtr StartSaveData(uint32_t payloadLength, std::optional<std::string_view> deviceId, uint16_t messageNumber,
                        uint8_t dataType);

}  // namespace jrv
