// What the listing calls each field and how it words the field's value.
#pragma once

#include <string>
#include <string_view>

#include "codec/packet_record.h"
#include "codec/wire_text.h"

namespace jrv {

// The field's label; a string field's count is the label followed by "长度".
std::string FieldLabel(FieldId id, FieldPart part = FieldPart::VALUE);

// The label of the missing note, where it differs from the field's label.
std::string MissingLabel(FieldId id, FieldPart part);

// The value note's text for a field read into the record.
std::string FieldValueText(const PacketRecord& record, const RecordField& field, WireEncoding encoding);

// Packet bytes shown as text through the wire encoding, up to a first zero byte.
std::string ShownText(std::span<const uint8_t> bytes, WireEncoding encoding);

}  // namespace jrv
