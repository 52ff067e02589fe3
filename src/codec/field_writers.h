// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Writers of the field encodings; each appends at writePos after EnsureSpace.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/message_fields.h"
#include "codec/packet_buffer.h"

namespace jrv {

void WriteByte(PacketBuffer& buffer, uint8_t value);  // nothing written when no room
int WriteUint16(PacketBuffer& buffer, uint16_t value);  // big-endian; 1 when out of room
int WriteUint32(PacketBuffer& buffer, uint32_t value);  // big-endian; 1 when out of room
// 16-bit big-endian byte count, then the bytes; callers keep texts under 65536 bytes.
int WriteString(PacketBuffer& buffer, std::string_view text);
void WriteBytes(PacketBuffer& buffer, std::span<const uint8_t> bytes);
// 1 to 5 bytes of 7-bit groups, least significant first. Never grows the buffer:
// it is only ever the second field of a fresh buffer sized for its packet.
int WriteRemainingLength(PacketBuffer& buffer, uint32_t value);
void WriteRawFloat(PacketBuffer& buffer, float value);  // IEEE-754 single, little-endian
// A number field (byte, 16-bit or 32-bit) as wide as its field list says.
void WriteNumberField(PacketBuffer& buffer, const FieldShape& field, uint32_t value);

}  // namespace jrv

namespace jrv {

// A new packet with its type byte and remaining length written: the first two
// fields every builder writes. nullptr only when no memory could be had.
PacketPtr StartPacket(uint8_t type, uint32_t remainingLength);

}  // namespace jrv
