// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The reading of every message by its descriptor. Each step checks the bytes
// left before it reads; the first field that is short or not allowed ends the
// reading there.
#include "codec/packet_record.h"

#include <array>
#include <bit>
#include <utility>

#include "codec/descriptor_lists.h"
#include "codec/message_catalogue.h"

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
        // Bytes left over make the result false, but the fields already read stay in the record.
        // The stop range then covers exactly those extra bytes.
        record.stop = {Left() == 0 ? ReadStop::COMPLETE : ReadStop::LEFTOVER, FieldId::TYPE, FieldPart::VALUE,
                       view.readPos, view.writePos};
        return Left() == 0;
    }
};

// The record's half of the descriptors: each field read by its coding, its
// value checked and kept by its slot, conditional and repeated groups as the
// descriptor says. The descriptors are constant, so the readers are made from
// them when compiling: every message's reading is straight code, each field's
// rules folded in, with no table looked up per field.
struct BodyReader {
    Reader& reader;
    uint32_t bodyStart;  // where the remaining length begins counting
    uint32_t count = 0;  // the last number read: the count the raw fields after it take from

    PacketRecord& Record() { return reader.record; }
};

bool IsProtocolName(std::span<const uint8_t> name) {
    // Compared as zero-terminated texts.
    size_t n = 0;
    while (n < name.size() && name[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(name.data()), n) == PROTOCOL_NAME;
}

template <class List, size_t I>
void KeepNumber(BodyReader& body, uint32_t value) {
    constexpr FieldSlot SLOT = List::FIELDS[I].slot;
    PacketRecord& record = body.Record();
    if constexpr (SLOT == FieldSlot::FLAGS) record.flags = static_cast<uint8_t>(value);
    if constexpr (SLOT == FieldSlot::KNOWN_SAVE_FLAGS) record.flags = FindSaveFlags(static_cast<uint8_t>(value)).flags;
    if constexpr (SLOT == FieldSlot::MESSAGE_NUMBER) record.messageNumber = static_cast<uint16_t>(value);
    if constexpr (SLOT == FieldSlot::CODE) record.code = static_cast<uint8_t>(value);
    if constexpr (SLOT == FieldSlot::DATA_TYPE) {
        record.dataType = static_cast<uint8_t>(value);
        record.payload = record.bytes.subspan(body.reader.Position());
    }
}

template <class List, size_t I>
void KeepBytes(BodyReader& body, std::span<const uint8_t> bytes) {
    constexpr FieldSlot SLOT = List::FIELDS[I].slot;
    PacketRecord& record = body.Record();
    if constexpr (SLOT == FieldSlot::DEVICE_ID) {
        record.deviceId = bytes;
        record.hasDeviceId = true;
    }
    if constexpr (SLOT == FieldSlot::SECRET) record.secret = bytes;
    if constexpr (SLOT == FieldSlot::USER_ID) record.userId = bytes;
    if constexpr (SLOT == FieldSlot::TEXT) record.text = bytes;
    if constexpr (SLOT == FieldSlot::PAYLOAD) record.payload = bytes;
}

template <class List, size_t I>
bool ReadNumber(BodyReader& body) {
    constexpr const MessageField& FIELD = List::FIELDS[I];
    constexpr ValueCheck CHECK = FIELD.check;
    constexpr uint32_t LOW = FIELD.low, HIGH = FIELD.high;
    const auto allowed = [](uint32_t v) {
        if constexpr (CHECK == ValueCheck::RANGE) return v >= LOW && v <= HIGH;
        if constexpr (CHECK == ValueCheck::EITHER) return v == LOW || v == HIGH;
        return true;
    };
    uint32_t value = 0;
    if (!body.reader.CheckedNumber(FIELD.shape, value, allowed)) return false;
    body.count = value;
    KeepNumber<List, I>(body, value);
    if constexpr (CHECK == ValueCheck::ZERO_OR_REFUSAL) {
        if (value != 0) {
            // A failure the cloud reports ends the message; what follows is not read.
            body.Record().stop = {ReadStop::REFUSAL, FIELD.shape.id, FieldPart::VALUE, body.reader.Position(),
                                  body.reader.view.writePos};
            return false;
        }
    }
    return true;
}

template <class List, size_t I>
bool ReadString(BodyReader& body) {
    constexpr const MessageField& FIELD = List::FIELDS[I];
    const uint32_t first = body.reader.Position();
    std::span<const uint8_t> bytes;
    if (!body.reader.String(FIELD.shape, bytes)) return false;
    if constexpr (FIELD.check == ValueCheck::PROTOCOL_NAME) {
        if (!IsProtocolName(bytes)) {
            body.Record().fields.pop_back();  // the name is reported, not read
            return body.reader.Stop(ReadStop::NOT_NAME, FIELD.shape, first + FIELD.shape.Width());
        }
    }
    KeepBytes<List, I>(body, bytes);
    return true;
}

template <class List, size_t I>
bool ReadRaw(BodyReader& body) {
    constexpr const MessageField& FIELD = List::FIELDS[I];
    Reader& reader = body.reader;
    uint32_t length = body.count;
    if constexpr (FIELD.size == SizeRule::FIXED) {
        if (body.count < FIELD.fixedSize || reader.Left() < FIELD.fixedSize) return reader.Missing(FIELD.shape);
        length = FIELD.fixedSize;
        body.count -= FIELD.fixedSize;
    }
    if constexpr (FIELD.size == SizeRule::TO_END) {
        const int64_t rest = int64_t{body.Record().remainingLength} - (reader.Position() - body.bodyStart);
        if (rest < 0) return reader.Missing(FIELD.shape);
        length = static_cast<uint32_t>(rest);
    }
    std::span<const uint8_t> bytes;
    if (!reader.Raw(FIELD.shape, length, bytes)) return false;
    KeepBytes<List, I>(body, bytes);
    return true;
}

template <class List, size_t I>
bool ReadField(BodyReader& body) {
    constexpr FieldCoding CODING = List::FIELDS[I].shape.coding;
    if constexpr (CODING == FieldCoding::STRING) return ReadString<List, I>(body);
    else if constexpr (CODING == FieldCoding::RAW) return ReadRaw<List, I>(body);
    else if constexpr (CODING == FieldCoding::TIME) return body.reader.Time(List::FIELDS[I].shape);
    else if constexpr (CODING == FieldCoding::FLOAT) return body.reader.Float(List::FIELDS[I].shape);
    else {
        static_assert(CODING != FieldCoding::LENGTH, "the remaining length is the head's alone");
        return ReadNumber<List, I>(body);
    }
}

// Fields I to END (one group) once.
template <class List, size_t I, size_t END>
bool ReadGroup(BodyReader& body) {
    if constexpr (I == END) return true;
    else return ReadField<List, I>(body) && ReadGroup<List, I + 1, END>(body);
}

template <class List, size_t I = 0>
bool ReadFields(BodyReader& body) {
    if constexpr (I == List::FIELDS.size()) {
        return true;
    } else {
        constexpr const MessageField& HEAD = List::FIELDS[I];
        constexpr size_t END = I + HEAD.group;
        const PacketRecord& record = body.Record();
        if constexpr (HEAD.presence == Presence::REPEATED) {
            const uint32_t times = body.count;
            for (uint32_t time = 0; time < times; ++time)
                if (!ReadGroup<List, I, END>(body)) return false;
        } else if constexpr (HEAD.presence == Presence::ALWAYS || HEAD.presence == Presence::BODY_GIVEN) {
            if (!ReadGroup<List, I, END>(body)) return false;
        } else {
            bool present = false;
            if constexpr (HEAD.presence == Presence::FLAG_BIT) present = (record.flags & HEAD.condition) != 0;
            if constexpr (HEAD.presence == Presence::FLAGS_ARE) present = record.flags == HEAD.condition;
            if constexpr (HEAD.presence == Presence::BODY_OR_END) present = body.reader.Left() != 0;
            if (present && !ReadGroup<List, I, END>(body)) return false;
        }
        return ReadFields<List, END>(body);
    }
}

using FormReader = bool (*)(BodyReader&);

template <size_t... F>
constexpr std::array<FormReader, sizeof...(F)> MakeFormReaders(std::index_sequence<F...>) {
    return {&ReadFields<FormList<F>>...};
}
constexpr auto FORM_READERS = MakeFormReaders(std::make_index_sequence<SAVE_FORMS.size()>{});

template <size_t M>
void ReadBody(Reader& reader) {
    BodyReader body{reader, reader.Position()};
    if (!ReadFields<MessageList<M>>(body)) return;
    if constexpr (MESSAGE_DESCRIPTORS[M].saveForm) {
        // The data type was checked: it has a form.
        const size_t form = static_cast<size_t>(FindSaveForm(reader.record.dataType) - SAVE_FORMS.data());
        if (!FORM_READERS[form](body)) return;
    }
    reader.Finish();
}

using MessageReader = void (*)(Reader&);

template <size_t... M>
constexpr std::array<MessageReader, sizeof...(M)> MakeMessageReaders(std::index_sequence<M...>) {
    return {&ReadBody<M>...};
}
constexpr auto MESSAGE_READERS = MakeMessageReaders(std::make_index_sequence<MESSAGE_DESCRIPTORS.size()>{});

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
    const MessageDescriptor* message = FindMessageDescriptor(record.messageType);
    MESSAGE_READERS[static_cast<size_t>(message - MESSAGE_DESCRIPTORS.data())](reader);
}

// Gives the first match, so for repeated fields such as float points it finds only the first
// point's. For a string field, part chooses between the count and the content. The pointer leads
// into record.fields and must not be kept past the next ReadPacket on that record.
const RecordField* FindRecordField(const PacketRecord& record, FieldId id, FieldPart part) {
    for (const RecordField& field : record.fields)
        if (field.id == id && field.part == part) return &field;
    return nullptr;
}

}  // namespace jrv
