// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Readers of the field encodings: 0 on success, -1 on failure; bounded by writePos.
// The fixed-width readers leave readPos unchanged on failure; ReadRemainingLength,
// ReadPacketTime and ReadString consume as they go, and a caller abandons the
// packet after their failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/message_fields.h"
#include "codec/packet_buffer.h"

namespace jrv {

constexpr int MAX_REMAINING_LENGTH_BYTES = 4;
constexpr uint32_t MAX_REMAINING_LENGTH = 268435455;

// The bytes a remaining length takes as the builders write it (the shortest form).
constexpr uint32_t RemainingLengthWidth(uint32_t value) {
    uint32_t width = 1;
    for (; value > 127 && width < MAX_REMAINING_LENGTH_BYTES; value >>= 7) ++width;
    return width;
}

// The decoded six-byte time field.
struct PacketTime {
    uint16_t year = 0;  // 2000 + the year byte
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};

// The values each of the six time bytes may take, in packet order.
struct ByteRange {
    uint8_t low, high;
};
// The year byte counts from this year.
constexpr uint16_t PACKET_TIME_BASE_YEAR = 2000;
inline constexpr ByteRange PACKET_TIME_RANGES[6] = {{1, 255}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}};

int ReadByte(PacketBuffer& buffer, uint8_t& value);
int ReadUint16(PacketBuffer& buffer, uint16_t& value);
int ReadUint32(PacketBuffer& buffer, uint32_t& value);
int ReadRemainingLength(PacketBuffer& buffer, uint32_t& value);
int ReadRawFloat(PacketBuffer& buffer, float& value);  // value is 0 before the check
int ReadPacketTime(PacketBuffer& buffer, PacketTime* time);
int ReadString(PacketBuffer& buffer, std::string& text);
int ReadBytes(PacketBuffer& buffer, std::vector<uint8_t>& bytes, uint32_t n);

// A number field (byte, 16-bit or 32-bit) as wide as its field list says;
// readPos is unchanged on failure.
int ReadNumberField(PacketBuffer& buffer, const FieldShape& field, uint32_t& value);

inline uint32_t RemainingBytes(const PacketBuffer& buffer) { return buffer.writePos - buffer.readPos; }

}  // namespace jrv
