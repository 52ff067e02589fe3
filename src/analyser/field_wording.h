// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the listing calls each field and how it words the field's value.
#pragma once

#include <string>
#include <string_view>

#include "codec/packet_record.h"
#include "codec/wire_text.h"

namespace jrv {

// How a field's value is worded; the Wireshark dissector words it by the same kinds.
enum class Wording : uint8_t {
    NUMBER,         // unsigned decimal
    SIGNED_NUMBER,  // a 4-byte count printed through "%d"
    TEXT,           // the bytes shown through the wire encoding
    NOT_PRINTED,    // raw bytes: only the byte part shows them
    TABLE,          // the catalogue's text for the value
    TIME,           // through TIME_FORMAT: year, month, day, hour, minute, second
    FLOAT,          // through FLOAT_FORMAT, as a double
};

Wording FieldWording(FieldId id);

inline constexpr std::string_view NOT_PRINTED_TEXT = "[不打印二进制数据]";
inline constexpr const char* TIME_FORMAT = "%d-%02d-%02d %02d:%02d:%02d";
inline constexpr const char* FLOAT_FORMAT = "%f";

// The field's label; a string field's count is the label followed by "长度".
std::string FieldLabel(FieldId id, FieldPart part = FieldPart::VALUE);

// The label of the missing note, where it differs from the field's label.
std::string MissingLabel(FieldId id, FieldPart part);

// The value note's text for a field read into the record.
std::string FieldValueText(const PacketRecord& record, const RecordField& field, WireEncoding encoding);

// Packet bytes shown as text through the wire encoding, up to a first zero byte.
std::string ShownText(std::span<const uint8_t> bytes, WireEncoding encoding);

}  // namespace jrv
