// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One reading of a packet: every field of its message as wire bytes and
// numbers with its byte range, and where reading stopped and why. The packet is
// read here once; the analyser words the record, the server and the fleet
// answer from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/field_readers.h"
#include "codec/message_fields.h"

namespace jrv {

// A string field gives two record fields: its 16-bit count, then its bytes.
enum class FieldPart : uint8_t { VALUE, LENGTH };

struct RecordField {
    FieldId id;
    FieldPart part = FieldPart::VALUE;
    uint32_t first = 0;   // packet offsets, half open
    uint32_t end = 0;
    uint32_t number = 0;  // a number field's value (a float's little-endian bits); a count's value
};

enum class ReadStop : uint8_t {
    COMPLETE,  // every field of the message read, nothing follows
    LEFTOVER,  // every field read; bytes [first, end) follow the message
    MISSING,   // the field's bytes are not all there; [first, end) are those consumed trying
    WRONG,     // the field's value is not one the message allows; [first, end) is the field
    NOT_NAME,  // the protocol name is not JRV; [first, end) are its bytes
    REFUSAL,   // a save-data response reporting a failure; [first, end) follow it unread
};

struct StopPoint {
    ReadStop kind = ReadStop::COMPLETE;
    FieldId field = FieldId::TYPE;  // the field reading stopped at (MISSING, WRONG, NOT_NAME)
    FieldPart part = FieldPart::VALUE;
    uint32_t first = 0;
    uint32_t end = 0;
};

struct PacketRecord {
    std::span<const uint8_t> bytes;  // the packet, borrowed
    uint8_t messageType = 0;         // byte 0, also when it is no known type
    uint32_t remainingLength = 0;
    // Connect flags, connect-response flags, save flags (one of the four known
    // values; any other byte reads as 0x00) or save-data response flags.
    uint8_t flags = 0;
    bool hasDeviceId = false;          // connect (first method), push data, save data: the field was read
    std::span<const uint8_t> deviceId;
    std::span<const uint8_t> secret;   // connect: the API key or the auth info
    std::span<const uint8_t> userId;   // connect, second method
    std::optional<uint16_t> messageNumber;  // save data; save-data response: the acknowledged number
    uint8_t dataType = 0;
    uint8_t code = 0;                  // connect response: return code; close: error code; ack: result
    // Save data: the JSON text, binary description or delimited text; the
    // command ID; the connect response's authorization code.
    std::span<const uint8_t> text;
    std::span<const uint8_t> payload;  // save data: all after the data type; push data; command body
    PacketTime time;
    std::vector<RecordField> fields;   // in packet order
    StopPoint stop;

    bool Complete() const { return stop.kind == ReadStop::COMPLETE; }
    // Every byte of the packet read: complete, or a refusal with nothing after it.
    bool ReadToEnd() const { return Complete() || (stop.kind == ReadStop::REFUSAL && stop.first == stop.end); }
};

enum class PacketSide : uint8_t {
    ANY,     // all ten message types
    DEVICE,  // the five a device sends; any other type reads as WRONG
};

// Reads packet into record, replacing what it held (the field list keeps its
// memory). The record borrows the packet's bytes.
void ReadPacket(std::span<const uint8_t> packet, PacketRecord& record, PacketSide side = PacketSide::ANY);

// The first field of the record with that id, or nullptr.
const RecordField* FindRecordField(const PacketRecord& record, FieldId id, FieldPart part = FieldPart::VALUE);

// The bytes of a field of the record.
inline std::span<const uint8_t> FieldBytes(const PacketRecord& record, const RecordField& field) {
    return record.bytes.subspan(field.first, field.end - field.first);
}

}  // namespace jrv
