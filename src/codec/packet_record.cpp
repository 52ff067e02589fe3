// The reading of every message by its descriptor. Each step checks the bytes
// left before it reads; the first field that is short or not allowed ends the
// reading there.
#include "codec/packet_record.h"

#include <bit>

#include "codec/message_catalogue.h"
#include "codec/message_descriptors.h"

namespace jrv {
namespace {

struct Reader {
    PacketRecord& record;
    PacketBuffer view;

    uint32_t Position() const { return view.readPos; }
    uint32_t Left() const { return RemainingBytes(view); }

    void Add(const FieldShape& field, uint32_t first, uint32_t number, FieldPart part = FieldPart::VALUE) {
        record.fields.push_back({field.id, part, first, view.readPos, number});
    }
    // Always false, so a step can end with `return Stop(...)`.
    bool Stop(ReadStop kind, const FieldShape& field, uint32_t first, FieldPart part = FieldPart::VALUE) {
        record.stop = {kind, field.id, part, first, view.readPos};
        return false;
    }
    bool Missing(const FieldShape& field, FieldPart part = FieldPart::VALUE) {
        return Stop(ReadStop::MISSING, field, view.readPos, part);
    }
    std::span<const uint8_t> Take(uint32_t count) {
        const std::span<const uint8_t> bytes = record.bytes.subspan(view.readPos, count);
        view.readPos += count;
        return bytes;
    }

    // A number field whose value must be one allowed (another is WRONG);
    // nothing is consumed when it is short.
    template <class Allowed>
    bool CheckedNumber(const FieldShape& field, uint32_t& value, Allowed allowed) {
        const uint32_t first = view.readPos;
        if (ReadNumberField(view, field, value) != 0) return Missing(field);
        if (!allowed(value)) return Stop(ReadStop::WRONG, field, first);
        Add(field, first, value);
        return true;
    }
    bool Number(const FieldShape& field, uint32_t& value) {
        return CheckedNumber(field, value, [](uint32_t) { return true; });
    }

    // The count and the bytes of a string field.
    bool String(const FieldShape& field, std::span<const uint8_t>& bytes) {
        const uint32_t first = view.readPos;
        if (Left() < field.Width()) return Missing(field, FieldPart::LENGTH);
        uint16_t length = 0;
        ReadUint16(view, length);
        Add(field, first, length, FieldPart::LENGTH);
        return Raw(field, length, bytes);
    }
    // count raw bytes.
    bool Raw(const FieldShape& field, uint32_t count, std::span<const uint8_t>& bytes) {
        const uint32_t first = view.readPos;
        if (Left() < count) return Missing(field);
        bytes = Take(count);
        Add(field, first, count);
        return true;
    }

    bool Time(const FieldShape& field) {
        // The time reader consumes as it goes, so a failure covers the bytes up
        // to the bad one.
        const uint32_t first = view.readPos;
        if (ReadPacketTime(view, &record.time) != 0) return Stop(ReadStop::MISSING, field, first);
        Add(field, first, 0);
        return true;
    }

    bool Float(const FieldShape& field) {
        const uint32_t first = view.readPos;
        float value = 0;
        if (ReadRawFloat(view, value) != 0) return Missing(field);
        Add(field, first, std::bit_cast<uint32_t>(value));
        return true;
    }

    // The last step of a message read whole.
    bool Finish() {
        record.stop = {Left() == 0 ? ReadStop::COMPLETE : ReadStop::LEFTOVER, FieldId::TYPE, FieldPart::VALUE,
                       view.readPos, view.writePos};
        return Left() == 0;
    }
};

// The record's half of the descriptors: each field read by its coding, its
// value checked and kept by its slot, conditional and repeated groups as the
// descriptor says.
struct FieldsReader {
    Reader& reader;
    uint32_t bodyStart;  // where the remaining length begins counting
    uint32_t count = 0;  // the last number read: the count the raw fields after it take from

    PacketRecord& Record() { return reader.record; }

    void KeepNumber(const MessageField& field, uint32_t value) {
        PacketRecord& record = Record();
        switch (field.slot) {
            case FieldSlot::FLAGS: record.flags = static_cast<uint8_t>(value); break;
            case FieldSlot::KNOWN_SAVE_FLAGS: record.flags = FindSaveFlags(static_cast<uint8_t>(value)).flags; break;
            case FieldSlot::MESSAGE_NUMBER: record.messageNumber = static_cast<uint16_t>(value); break;
            case FieldSlot::DATA_TYPE:
                record.dataType = static_cast<uint8_t>(value);
                record.payload = record.bytes.subspan(reader.Position());
                break;
            case FieldSlot::CODE: record.code = static_cast<uint8_t>(value); break;
            default: break;
        }
    }

    void KeepBytes(const MessageField& field, std::span<const uint8_t> bytes) {
        PacketRecord& record = Record();
        switch (field.slot) {
            case FieldSlot::DEVICE_ID:
                record.deviceId = bytes;
                record.hasDeviceId = true;
                break;
            case FieldSlot::SECRET: record.secret = bytes; break;
            case FieldSlot::USER_ID: record.userId = bytes; break;
            case FieldSlot::TEXT: record.text = bytes; break;
            case FieldSlot::PAYLOAD: record.payload = bytes; break;
            default: break;
        }
    }

    static bool Allowed(const MessageField& field, uint32_t value) {
        switch (field.check) {
            case ValueCheck::RANGE: return value >= field.low && value <= field.high;
            case ValueCheck::EITHER: return value == field.low || value == field.high;
            default: return true;
        }
    }

    bool Number(const MessageField& field) {
        uint32_t value = 0;
        if (!reader.CheckedNumber(field.shape, value, [&](uint32_t v) { return Allowed(field, v); })) return false;
        count = value;
        KeepNumber(field, value);
        if (field.check == ValueCheck::ZERO_OR_REFUSAL && value != 0) {
            // A failure the cloud reports ends the message; what follows is not read.
            Record().stop = {ReadStop::REFUSAL, field.shape.id, FieldPart::VALUE, reader.Position(),
                             reader.view.writePos};
            return false;
        }
        return true;
    }

    bool String(const MessageField& field) {
        const uint32_t first = reader.Position();
        std::span<const uint8_t> bytes;
        if (!reader.String(field.shape, bytes)) return false;
        if (field.check == ValueCheck::PROTOCOL_NAME && !IsProtocolName(bytes)) {
            Record().fields.pop_back();  // the name is reported, not read
            return reader.Stop(ReadStop::NOT_NAME, field.shape, first + field.shape.Width());
        }
        KeepBytes(field, bytes);
        return true;
    }

    bool Raw(const MessageField& field) {
        uint32_t length = count;
        switch (field.size) {
            case SizeRule::FIXED:
                if (count < field.fixedSize || reader.Left() < field.fixedSize) return reader.Missing(field.shape);
                length = field.fixedSize;
                count -= field.fixedSize;
                break;
            case SizeRule::TO_END: {
                const int64_t rest = int64_t{Record().remainingLength} - (reader.Position() - bodyStart);
                if (rest < 0) return reader.Missing(field.shape);
                length = static_cast<uint32_t>(rest);
                break;
            }
            default: break;
        }
        std::span<const uint8_t> bytes;
        if (!reader.Raw(field.shape, length, bytes)) return false;
        KeepBytes(field, bytes);
        return true;
    }

    bool Field(const MessageField& field) {
        switch (field.shape.coding) {
            case FieldCoding::BYTE:
            case FieldCoding::UINT16:
            case FieldCoding::UINT32: return Number(field);
            case FieldCoding::STRING: return String(field);
            case FieldCoding::RAW: return Raw(field);
            case FieldCoding::TIME: return reader.Time(field.shape);
            case FieldCoding::FLOAT: return reader.Float(field.shape);
            case FieldCoding::LENGTH: return false;  // the head's alone
        }
        return false;
    }

    bool Present(const MessageField& field) {
        switch (field.presence) {
            case Presence::FLAG_BIT: return (Record().flags & field.condition) != 0;
            case Presence::FLAGS_ARE: return Record().flags == field.condition;
            case Presence::BODY_OR_END: return reader.Left() != 0;
            default: return true;
        }
    }

    bool Fields(std::span<const MessageField> fields) {
        for (size_t i = 0; i < fields.size();) {
            const MessageField& head = fields[i];
            const uint32_t times = head.presence == Presence::REPEATED ? count : Present(head) ? 1 : 0;
            for (uint32_t time = 0; time < times; ++time)
                for (size_t k = 0; k < head.group; ++k)
                    if (!Field(fields[i + k])) return false;
            i += head.group;
        }
        return true;
    }

    static bool IsProtocolName(std::span<const uint8_t> name) {
        // Compared as zero-terminated texts.
        size_t n = 0;
        while (n < name.size() && name[n] != 0) ++n;
        return std::string_view(reinterpret_cast<const char*>(name.data()), n) == PROTOCOL_NAME;
    }
};

void ReadBody(Reader& reader, const MessageDescriptor& message) {
    FieldsReader fields{reader, reader.Position()};
    if (!fields.Fields(message.fields)) return;
    if (message.saveForm && !fields.Fields(FindSaveForm(reader.record.dataType)->fields)) return;
    reader.Finish();
}

}  // namespace

void ReadPacket(std::span<const uint8_t> packet, PacketRecord& record, PacketSide side) {
    std::vector<RecordField> fields = std::move(record.fields);
    fields.clear();
    record = PacketRecord{};
    record.fields = std::move(fields);
    record.bytes = packet;
    Reader reader{record, MakePacketView(packet)};

    uint32_t type = 0;
    if (!reader.Number(TYPE_FIELD, type)) return;
    record.messageType = static_cast<uint8_t>(type);
    const MessageTypeInfo* info = FindMessageType(record.messageType);
    if (info == nullptr || (side == PacketSide::DEVICE && !info->sentByDevice)) {
        record.fields.pop_back();
        reader.Stop(ReadStop::WRONG, TYPE_FIELD, 0);
        return;
    }
    // The length reader consumes as it goes, so a failure covers every byte taken.
    const uint32_t first = reader.Position();
    if (ReadRemainingLength(reader.view, record.remainingLength) != 0) {
        reader.Stop(ReadStop::MISSING, REMAINING_LENGTH_FIELD, first);
        return;
    }
    reader.Add(REMAINING_LENGTH_FIELD, first, record.remainingLength);
    ReadBody(reader, *FindMessageDescriptor(record.messageType));
}

const RecordField* FindRecordField(const PacketRecord& record, FieldId id, FieldPart part) {
    for (const RecordField& field : record.fields)
        if (field.id == id && field.part == part) return &field;
    return nullptr;
}

}  // namespace jrv
