// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/field_writers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/field_readers.h"

namespace jrv {

// Encodes packet fields by appending at writePos, asking EnsureSpace for room before storing; the
// remaining length is the exception and checks the capacity itself. StartPacket makes the buffer
// and writes the type byte and remaining length, after which the other writers append the body in
// field order. The integers go out high byte first, the raw float low byte first.
void WriteByte(PacketBuffer& buffer, uint8_t value) {
    if (EnsureSpace(buffer, 1) != 0) return;
    buffer.data[buffer.writePos++] = value;
}

int WriteUint16(PacketBuffer& buffer, uint16_t value) {
    for (int shift = 8; shift >= 0; shift -= 8) {
        // Room is asked for byte by byte, so a return of 1 can leave the high byte already
        // appended.
        if (EnsureSpace(buffer, 1) != 0) return 1;
        buffer.data[buffer.writePos++] = static_cast<uint8_t>(value >> shift);
    }
    return 0;
}

int WriteUint32(PacketBuffer& buffer, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (EnsureSpace(buffer, 1) != 0) return 1;
        buffer.data[buffer.writePos++] = static_cast<uint8_t>(value >> shift);
    }
    return 0;
}

int WriteString(PacketBuffer& buffer, std::string_view text) {
    if (WriteUint16(buffer, static_cast<uint16_t>(text.size())) != 0) return 1;
    // The zero length is already written and is the whole field; returning here also keeps a null
    // data pointer away from memcpy.
    if (text.empty()) return 0;
    if (EnsureSpace(buffer, static_cast<uint32_t>(text.size())) != 0) return 1;
    std::memcpy(buffer.data + buffer.writePos, text.data(), text.size());
    buffer.writePos += static_cast<uint32_t>(text.size());
    return 0;
}

void WriteBytes(PacketBuffer& buffer, std::span<const uint8_t> bytes) {
    // No length is written here, so an empty span adds nothing at all.
    if (bytes.empty()) return;
    if (EnsureSpace(buffer, static_cast<uint32_t>(bytes.size())) != 0) return;
    std::memcpy(buffer.data + buffer.writePos, bytes.data(), bytes.size());
    buffer.writePos += static_cast<uint32_t>(bytes.size());
}

int WriteRemainingLength(PacketBuffer& buffer, uint32_t value) {
    int written = 0;
    do {
        auto byte = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        // The top bit says that another group follows: 321 goes out as 0xC1 0x02.
        if (value != 0) byte |= 0x80;
        if (buffer.writePos < buffer.capacity) buffer.data[buffer.writePos++] = byte;
        ++written;
    } while (value != 0 && written < 5);
    return 0;
}

void WriteRawFloat(PacketBuffer& buffer, float value) {
    // All four bytes are secured at once, so the float is written whole or not at all.
    if (EnsureSpace(buffer, 4) != 0) return;
    auto bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) buffer.data[buffer.writePos++] = static_cast<uint8_t>(bits >> (8 * i));
}

void WriteNumberField(PacketBuffer& buffer, const FieldShape& field, uint32_t value) {
    switch (field.coding) {
        // The casts keep the low bits only: 300 in a byte field goes out as 44.
        case FieldCoding::BYTE: WriteByte(buffer, static_cast<uint8_t>(value)); break;
        case FieldCoding::UINT16: WriteUint16(buffer, static_cast<uint16_t>(value)); break;
        case FieldCoding::UINT32: WriteUint32(buffer, value); break;
        default: break;  // not a number field
    }
}

}  // namespace jrv

namespace jrv {

PacketPtr StartPacket(uint8_t type, uint32_t remainingLength) {
    // Sized to the packet: the type byte, at most four length bytes and the body.
    const uint64_t size = uint64_t{remainingLength} + 1 + MAX_REMAINING_LENGTH_BYTES;
    // The sum is made in 64 bits and capped, because a remaining length near UINT32_MAX plus 5
    // would wrap to a tiny buffer.
    PacketPtr packet(NewPacketBuffer(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX))));
    // The writers take a reference, so a failed allocation must leave before they are called.
    if (!packet) return packet;
    WriteByte(*packet, type);
    WriteRemainingLength(*packet, remainingLength);
    return packet;
}

}  // namespace jrv
