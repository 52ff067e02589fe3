// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "analyser/key_field.h"

#include "analyser/field_wording.h"
#include "codec/packet_record.h"

namespace jrv {
namespace {

constexpr FieldSlot KEY_SLOTS[] = {FieldSlot::MESSAGE_NUMBER, FieldSlot::DEVICE_ID, FieldSlot::USER_ID,
                                   FieldSlot::CODE,           FieldSlot::TEXT,      FieldSlot::DATA_TYPE};

}  // namespace

std::vector<FieldId> KeyFields(const MessageDescriptor& message) {
    std::vector<FieldId> keys;
    for (const FieldSlot slot : KEY_SLOTS)
        for (const MessageField& field : message.fields)
            if (field.slot == slot) keys.push_back(field.shape.id);
    return keys;
}

bool ReadKeyField(std::span<const uint8_t> packet, WireEncoding encoding, std::string& label, std::string& value) {
    PacketRecord record;
    ReadPacket(packet, record);
    const MessageDescriptor* message = FindMessageDescriptor(record.messageType);
    if (message == nullptr || !record.ReadToEnd()) return false;
    for (const FieldId id : KeyFields(*message)) {
        if (const RecordField* field = FindRecordField(record, id)) {
            label = FieldLabel(id);
            value = FieldValueText(record, *field, encoding);
            return true;
        }
    }
    return false;
}

}  // namespace jrv
