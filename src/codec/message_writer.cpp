// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The builders' half of the descriptors: one pass to size the packet, one to
// write it, both walking the same fields with the same presence rules. As in
// the reader, the writers are made from the constant descriptors when
// compiling, so each message's building is straight code.
#include "codec/message_writer.h"

#include <array>
#include <utility>

#include "codec/descriptor_lists.h"
#include "codec/field_writers.h"

namespace jrv {
namespace {

std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The bytes of a string or raw field.
template <class List, size_t I>
std::span<const uint8_t> SlotBytes(const MessageValues& values) {
    constexpr const MessageField& FIELD = List::FIELDS[I];
    if constexpr (FIELD.slot == FieldSlot::DEVICE_ID) return BytesOf(values.deviceId);
    else if constexpr (FIELD.slot == FieldSlot::SECRET) return BytesOf(values.secret);
    else if constexpr (FIELD.slot == FieldSlot::USER_ID) return BytesOf(values.userId);
    else if constexpr (FIELD.slot == FieldSlot::TEXT) return BytesOf(values.text);
    else if constexpr (FIELD.slot == FieldSlot::CUSTOM_BYTES) return BytesOf(values.customBytes);
    else if constexpr (FIELD.slot == FieldSlot::PAYLOAD || FIELD.slot == FieldSlot::BINARY_DATA) return values.payload;
    else if constexpr (FIELD.check == ValueCheck::PROTOCOL_NAME) return BytesOf(PROTOCOL_NAME);
    else return {};
}

template <class List, size_t I>
uint64_t FieldBytes(const MessageValues& values) {
    constexpr FieldShape SHAPE = List::FIELDS[I].shape;
    if constexpr (SHAPE.coding == FieldCoding::STRING || SHAPE.coding == FieldCoding::RAW)
        return SHAPE.Width() + SlotBytes<List, I>(values).size();
    else
        return SHAPE.Width();
}

// A byte count's value: the bytes of the raw fields after it that it counts.
template <class List, size_t I>
uint64_t CountedBytes(const MessageValues& values) {
    constexpr FieldId COUNT = List::FIELDS[I].shape.id;
    return [&]<size_t... J>(std::index_sequence<J...>) {
        return ((List::FIELDS[I + 1 + J].countedBy == COUNT ? SlotBytes<List, I + 1 + J>(values).size() : 0) + ...
                + uint64_t{0});
    }(std::make_index_sequence<List::FIELDS.size() - I - 1>{});
}

template <class List, size_t I>
uint32_t SlotNumber(const MessageValues& values, size_t point) {
    constexpr const MessageField& FIELD = List::FIELDS[I];
    constexpr FieldSlot SLOT = FIELD.slot;
    if constexpr (SLOT == FieldSlot::FLAGS || SLOT == FieldSlot::KNOWN_SAVE_FLAGS) return values.flags;
    else if constexpr (SLOT == FieldSlot::MESSAGE_NUMBER) return values.messageNumber;
    else if constexpr (SLOT == FieldSlot::DATA_TYPE) return values.dataType;
    else if constexpr (SLOT == FieldSlot::CODE) return values.code;
    else if constexpr (SLOT == FieldSlot::BYTE_COUNT) return static_cast<uint32_t>(CountedBytes<List, I>(values));
    else if constexpr (SLOT == FieldSlot::ITEM_COUNT) return static_cast<uint32_t>(values.points.size());
    else if constexpr (SLOT == FieldSlot::POINT_STREAM) return values.points[point].stream;
    else return FIELD.constant;
}

void WriteTime(PacketBuffer& packet, const PacketTime& time) {
    for (int value : {time.year - 2000, int{time.month}, int{time.day}, int{time.hour}, int{time.minute},
                      int{time.second}})
        WriteByte(packet, static_cast<uint8_t>(value));
}

template <class List, size_t I>
void WriteField(PacketBuffer& packet, const MessageValues& values, size_t point) {
    constexpr FieldShape SHAPE = List::FIELDS[I].shape;
    if constexpr (SHAPE.coding == FieldCoding::STRING) {
        const std::span<const uint8_t> bytes = SlotBytes<List, I>(values);
        WriteUint16(packet, static_cast<uint16_t>(bytes.size()));
        WriteBytes(packet, bytes);
    } else if constexpr (SHAPE.coding == FieldCoding::RAW) {
        WriteBytes(packet, SlotBytes<List, I>(values));
    } else if constexpr (SHAPE.coding == FieldCoding::TIME) {
        WriteTime(packet, values.time);
    } else if constexpr (SHAPE.coding == FieldCoding::FLOAT) {
        WriteRawFloat(packet, values.points[point].value);
    } else {
        static_assert(SHAPE.coding != FieldCoding::LENGTH, "the remaining length is written by StartPacket");
        WriteNumberField(packet, SHAPE, SlotNumber<List, I>(values, point));
    }
}

// The times the group at I is written: a repeated group once per point.
template <class List, size_t I>
size_t Times(const MessageValues& values) {
    constexpr const MessageField& HEAD = List::FIELDS[I];
    if constexpr (HEAD.presence == Presence::ALWAYS) return 1;
    else if constexpr (HEAD.presence == Presence::REPEATED) return values.points.size();
    else if constexpr (HEAD.presence == Presence::FLAG_BIT) return (values.flags & HEAD.condition) != 0 ? 1 : 0;
    else if constexpr (HEAD.presence == Presence::FLAGS_ARE) return values.flags == HEAD.condition ? 1 : 0;
    else return values.payload.empty() ? 0 : 1;  // BODY_GIVEN, BODY_OR_END
}

template <class List, size_t I = 0>
uint64_t ListBytes(const MessageValues& values) {
    if constexpr (I == List::FIELDS.size()) {
        return 0;
    } else {
        constexpr size_t GROUP = List::FIELDS[I].group;
        const uint64_t group = [&]<size_t... K>(std::index_sequence<K...>) {
            return (FieldBytes<List, I + K>(values) + ...);
        }(std::make_index_sequence<GROUP>{});
        return group * Times<List, I>(values) + ListBytes<List, I + GROUP>(values);
    }
}

template <class List, size_t I = 0>
void WriteList(PacketBuffer& packet, const MessageValues& values) {
    if constexpr (I < List::FIELDS.size()) {
        constexpr size_t GROUP = List::FIELDS[I].group;
        const size_t times = Times<List, I>(values);
        for (size_t point = 0; point < times; ++point)
            [&]<size_t... K>(std::index_sequence<K...>) {
                (WriteField<List, I + K>(packet, values, point), ...);
            }(std::make_index_sequence<GROUP>{});
        WriteList<List, I + GROUP>(packet, values);
    }
}

struct FormWriter {
    uint64_t (*bytes)(const MessageValues&);
    void (*write)(PacketBuffer&, const MessageValues&);
};

template <size_t... F>
constexpr std::array<FormWriter, sizeof...(F)> MakeFormWriters(std::index_sequence<F...>) {
    return {FormWriter{&ListBytes<FormList<F>>, &WriteList<FormList<F>>}...};
}
constexpr auto FORM_WRITERS = MakeFormWriters(std::make_index_sequence<SAVE_FORMS.size()>{});

const FormWriter* FormWriterOf(const MessageValues& values) {
    const SaveFormDescriptor* form = FindSaveForm(values.dataType);
    return form != nullptr ? &FORM_WRITERS[static_cast<size_t>(form - SAVE_FORMS.data())] : nullptr;
}

// The message's fields, then the form when asked for and the message has one.
template <size_t M>
PacketPtr WriteMessage(const MessageValues& values, uint32_t laterBytes, bool withForm) {
    using List = MessageList<M>;
    const FormWriter* form = nullptr;
    if constexpr (MESSAGE_DESCRIPTORS[M].saveForm)
        if (withForm) form = FormWriterOf(values);
    const uint64_t formBytes = form != nullptr ? form->bytes(values) : 0;
    const uint64_t length = ListBytes<List>(values) + laterBytes + formBytes;
    auto packet = StartPacket(MESSAGE_DESCRIPTORS[M].type, static_cast<uint32_t>(length));
    if (!packet) return packet;
    WriteList<List>(*packet, values);
    if (form != nullptr) form->write(*packet, values);
    return packet;
}

using MessageWriter = PacketPtr (*)(const MessageValues&, uint32_t, bool);

template <size_t... M>
constexpr std::array<MessageWriter, sizeof...(M)> MakeMessageWriters(std::index_sequence<M...>) {
    return {&WriteMessage<M>...};
}
constexpr auto MESSAGE_WRITERS = MakeMessageWriters(std::make_index_sequence<MESSAGE_DESCRIPTORS.size()>{});

MessageWriter WriterOf(const MessageDescriptor& message) {
    return MESSAGE_WRITERS[static_cast<size_t>(&message - MESSAGE_DESCRIPTORS.data())];
}

}  // namespace

PacketPtr StartMessagePacket(const MessageDescriptor& message, const MessageValues& values, uint32_t laterBytes) {
    return WriterOf(message)(values, laterBytes, false);
}

PacketPtr BuildPacket(const MessageDescriptor& message, const MessageValues& values) {
    return WriterOf(message)(values, 0, true);
}

}  // namespace jrv
