// The builders' half of the descriptors: one pass to size the packet, one to
// write it, both walking the same fields with the same presence rules.
#include "codec/message_writer.h"

#include "codec/field_writers.h"

namespace jrv {
namespace {

std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The bytes of a string or raw field.
std::span<const uint8_t> SlotBytes(const MessageField& field, const MessageValues& values) {
    switch (field.slot) {
        case FieldSlot::DEVICE_ID: return BytesOf(values.deviceId);
        case FieldSlot::SECRET: return BytesOf(values.secret);
        case FieldSlot::USER_ID: return BytesOf(values.userId);
        case FieldSlot::TEXT: return BytesOf(values.text);
        case FieldSlot::CUSTOM_BYTES: return BytesOf(values.customBytes);
        case FieldSlot::PAYLOAD:
        case FieldSlot::BINARY_DATA: return values.payload;
        default: return field.check == ValueCheck::PROTOCOL_NAME ? BytesOf(PROTOCOL_NAME) : std::span<const uint8_t>{};
    }
}

uint64_t ContentBytes(const MessageField& field, const MessageValues& values) {
    const bool counted = field.shape.coding == FieldCoding::STRING || field.shape.coding == FieldCoding::RAW;
    return field.shape.Width() + (counted ? SlotBytes(field, values).size() : 0);
}

// A byte count: the bytes of the raw fields after it that it counts.
uint64_t CountedBytes(std::span<const MessageField> fields, size_t countAt, const MessageValues& values) {
    uint64_t sum = 0;
    for (size_t i = countAt + 1; i < fields.size(); ++i)
        if (fields[i].countedBy == fields[countAt].shape.id) sum += SlotBytes(fields[i], values).size();
    return sum;
}

bool Present(const MessageField& field, const MessageValues& values) {
    switch (field.presence) {
        case Presence::ALWAYS:
        case Presence::REPEATED: return true;
        case Presence::FLAG_BIT: return (values.flags & field.condition) != 0;
        case Presence::FLAGS_ARE: return values.flags == field.condition;
        case Presence::BODY_GIVEN:
        case Presence::BODY_OR_END: return !values.payload.empty();
    }
    return false;
}

// The times a group is written: a repeated group once per point.
size_t Times(const MessageField& head, const MessageValues& values) {
    if (head.presence == Presence::REPEATED) return values.points.size();
    return Present(head, values) ? 1 : 0;
}

uint64_t FieldsBytes(std::span<const MessageField> fields, const MessageValues& values) {
    uint64_t sum = 0;
    for (size_t i = 0; i < fields.size();) {
        const MessageField& head = fields[i];
        const size_t times = Times(head, values);
        uint64_t group = 0;
        for (size_t k = 0; k < head.group; ++k) group += ContentBytes(fields[i + k], values);
        sum += group * times;
        i += head.group;
    }
    return sum;
}

uint32_t SlotNumber(std::span<const MessageField> fields, size_t at, const MessageValues& values, size_t point) {
    switch (fields[at].slot) {
        case FieldSlot::FLAGS:
        case FieldSlot::KNOWN_SAVE_FLAGS: return values.flags;
        case FieldSlot::MESSAGE_NUMBER: return values.messageNumber;
        case FieldSlot::DATA_TYPE: return values.dataType;
        case FieldSlot::CODE: return values.code;
        case FieldSlot::BYTE_COUNT: return static_cast<uint32_t>(CountedBytes(fields, at, values));
        case FieldSlot::ITEM_COUNT: return static_cast<uint32_t>(values.points.size());
        case FieldSlot::POINT_STREAM: return values.points[point].stream;
        default: return fields[at].constant;
    }
}

void WriteTime(PacketBuffer& packet, const PacketTime& time) {
    for (int value : {time.year - 2000, int{time.month}, int{time.day}, int{time.hour}, int{time.minute},
                      int{time.second}})
        WriteByte(packet, static_cast<uint8_t>(value));
}

void WriteField(PacketBuffer& packet, std::span<const MessageField> fields, size_t at, const MessageValues& values,
                size_t point) {
    const MessageField& field = fields[at];
    switch (field.shape.coding) {
        case FieldCoding::BYTE:
        case FieldCoding::UINT16:
        case FieldCoding::UINT32: WriteNumberField(packet, field.shape, SlotNumber(fields, at, values, point)); break;
        case FieldCoding::STRING: {
            const std::span<const uint8_t> bytes = SlotBytes(field, values);
            WriteUint16(packet, static_cast<uint16_t>(bytes.size()));
            WriteBytes(packet, bytes);
            break;
        }
        case FieldCoding::RAW: WriteBytes(packet, SlotBytes(field, values)); break;
        case FieldCoding::TIME: WriteTime(packet, values.time); break;
        case FieldCoding::FLOAT: WriteRawFloat(packet, values.points[point].value); break;
        case FieldCoding::LENGTH: break;  // the head's, written by StartPacket
    }
}

void WriteFields(PacketBuffer& packet, std::span<const MessageField> fields, const MessageValues& values) {
    for (size_t i = 0; i < fields.size();) {
        const MessageField& head = fields[i];
        const size_t times = Times(head, values);
        for (size_t point = 0; point < times; ++point)
            for (size_t k = 0; k < head.group; ++k) WriteField(packet, fields, i + k, values, point);
        i += head.group;
    }
}

std::span<const MessageField> FormFields(const MessageDescriptor& message, const MessageValues& values) {
    if (!message.saveForm) return {};
    const SaveFormDescriptor* form = FindSaveForm(values.dataType);
    return form != nullptr ? form->fields : std::span<const MessageField>{};
}

}  // namespace

PacketPtr StartMessagePacket(const MessageDescriptor& message, const MessageValues& values, uint32_t laterBytes) {
    const uint64_t length = FieldsBytes(message.fields, values) + laterBytes;
    auto packet = StartPacket(message.type, static_cast<uint32_t>(length));
    if (packet) WriteFields(*packet, message.fields, values);
    return packet;
}

PacketPtr BuildPacket(const MessageDescriptor& message, const MessageValues& values) {
    const std::span<const MessageField> form = FormFields(message, values);
    auto packet = StartMessagePacket(message, values, static_cast<uint32_t>(FieldsBytes(form, values)));
    if (packet) WriteFields(*packet, form, values);
    return packet;
}

}  // namespace jrv
