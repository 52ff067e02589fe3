// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/field_readers.h"

#include <bit>
#include <cstring>

namespace jrv {

// Decodes the packet's field encodings by moving readPos towards writePos, which bounds every
// read. ReadNumberField, ReadRemainingLength and ReadPacketTime build on the plain number readers,
// and ReadString takes its length through ReadUint16. Fields must be read in packet order, since
// readPos is the only record of the place reached.
int ReadByte(PacketBuffer& buffer, uint8_t& value) {
    if (RemainingBytes(buffer) < 1) return -1;
    value = buffer.data[buffer.readPos++];
    return 0;
}

int ReadUint16(PacketBuffer& buffer, uint16_t& value) {
    if (RemainingBytes(buffer) < 2) return -1;
    const uint8_t* p = buffer.data + buffer.readPos;
    // Big-endian: 0x12 0x34 gives 0x1234.
    value = static_cast<uint16_t>(p[0] << 8 | p[1]);
    buffer.readPos += 2;
    return 0;
}

int ReadUint32(PacketBuffer& buffer, uint32_t& value) {
    if (RemainingBytes(buffer) < 4) return -1;
    const uint8_t* p = buffer.data + buffer.readPos;
    // Widened before shifting, because a byte promoted to int could be shifted into the sign bit.
    value = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    buffer.readPos += 4;
    return 0;
}

int ReadNumberField(PacketBuffer& buffer, const FieldShape& field, uint32_t& value) {
    // Set first so that a failed read leaves 0; ReadUint32 does not touch value when it fails.
    value = 0;
    switch (field.coding) {
        case FieldCoding::BYTE: {
            uint8_t byte = 0;
            if (ReadByte(buffer, byte) != 0) return -1;
            value = byte;
            return 0;
        }
        case FieldCoding::UINT16: {
            uint16_t number = 0;
            if (ReadUint16(buffer, number) != 0) return -1;
            value = number;
            return 0;
        }
        case FieldCoding::UINT32: return ReadUint32(buffer, value);
        default: return -1;  // not a number field
    }
}

int ReadRemainingLength(PacketBuffer& buffer, uint32_t& value) {
    value = 0;
    uint32_t multiplier = 1;
    for (int count = 1;; ++count) {
        uint8_t byte = 0;
        if (ReadByte(buffer, byte) != 0) return -1;
        // Seven bits a byte, lowest group first: 0xC1 0x02 gives 65 + 2 * 128 = 321.
        value += (byte & 0x7Fu) * multiplier;
        // Reached with a fifth byte only when the fourth still had its top bit set, so such a
        // field fails whatever the fifth byte says.
        if (count > MAX_REMAINING_LENGTH_BYTES) return -1;
        multiplier *= 128;
        if ((byte & 0x80) == 0) return 0;
    }
}

int ReadRawFloat(PacketBuffer& buffer, float& value) {
    value = 0;
    if (RemainingBytes(buffer) < 4) return -1;
    uint32_t bits = 0;
    // Lowest byte first, unlike the integer readers: 00 00 80 3F gives the bits 0x3F800000, which
    // is 1.0.
    for (int i = 0; i < 4; ++i) bits |= uint32_t{buffer.data[buffer.readPos + i]} << (8 * i);
    value = std::bit_cast<float>(bits);
    buffer.readPos += 4;
    return 0;
}

int ReadPacketTime(PacketBuffer& buffer, PacketTime* time) {
    if (time == nullptr) return -1;
    *time = PacketTime{};
    uint8_t bytes[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (ReadByte(buffer, bytes[i]) != 0) return -1;
        // Each byte is checked on its own, so a day of 31 passes in any month. The result is
        // filled only after all six pass; until then it stays zeroed.
        if (bytes[i] < PACKET_TIME_RANGES[i].low || bytes[i] > PACKET_TIME_RANGES[i].high) return -1;
    }
    *time = {static_cast<uint16_t>(PACKET_TIME_BASE_YEAR + bytes[0]), bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]};
    return 0;
}

int ReadString(PacketBuffer& buffer, std::string& text) {
    uint16_t length = 0;
    if (ReadUint16(buffer, length) != 0) return -1;
    // Checked before the copy, since the length comes from the packet and may claim more than
    // arrived.
    if (RemainingBytes(buffer) < length) return -1;
    text.assign(reinterpret_cast<const char*>(buffer.data + buffer.readPos), length);
    buffer.readPos += length;
    return 0;
}

int ReadBytes(PacketBuffer& buffer, std::vector<uint8_t>& bytes, uint32_t n) {
    // Comes before assign, so n cannot make the vector grow beyond what the buffer holds.
    if (RemainingBytes(buffer) < n) return -1;
    bytes.assign(buffer.data + buffer.readPos, buffer.data + buffer.readPos + n);
    buffer.readPos += n;
    return 0;
}

}  // namespace jrv
