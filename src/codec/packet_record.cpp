// The reading of every message body. Each step checks the bytes left before it
// reads; the first field that is short or not allowed ends the reading there.
#include "codec/packet_record.h"

#include <bit>

#include "codec/message_catalogue.h"

namespace jrv {
namespace {

// One pass over a packet: view.readPos is the single cursor, and results go into record. A step
// notes the cursor before reading, then either adds a field entry and returns true, or sets
// record.stop and returns false. Callers return at the first false, so the entries already added
// describe what was read before the stop.
struct Reader {
    PacketRecord& record;
    PacketBuffer view;

    uint32_t Position() const { return view.readPos; }
    uint32_t Left() const { return RemainingBytes(view); }

    // Call this after consuming the field: the entry runs from first to the current cursor.
    void Add(const FieldSpec& field, uint32_t first, uint32_t number, FieldPart part = FieldPart::VALUE) {
        record.fields.push_back({field.id, part, first, view.readPos, number});
    }
    // Always false, so a step can end with `return Stop(...)`.
    bool Stop(ReadStop kind, const FieldSpec& field, uint32_t first, FieldPart part = FieldPart::VALUE) {
        // The range ends at the cursor, so it covers a value that was consumed and then refused,
        // and is empty when nothing was consumed.
        record.stop = {kind, field.id, part, first, view.readPos};
        return false;
    }
    bool Missing(const FieldSpec& field, FieldPart part = FieldPart::VALUE) {
        return Stop(ReadStop::MISSING, field, view.readPos, part);
    }
    // The caller must have checked that count bytes are left, since subspan does not check. The
    // result borrows the packet's bytes and is valid only as long as they are.
    std::span<const uint8_t> Take(uint32_t count) {
        const std::span<const uint8_t> bytes = record.bytes.subspan(view.readPos, count);
        view.readPos += count;
        return bytes;
    }

    // A number field whose value must be one allowed (another is WRONG);
    // nothing is consumed when it is short.
    template <class Allowed>
    bool CheckedNumber(const FieldSpec& field, uint32_t& value, Allowed allowed) {
        const uint32_t first = view.readPos;
        if (ReadNumberField(view, field, value) != 0) return Missing(field);
        // The cursor is already past the value, so the stop covers its bytes. The refused value
        // gets no field entry.
        if (!allowed(value)) return Stop(ReadStop::WRONG, field, first);
        Add(field, first, value);
        return true;
    }
    bool Number(const FieldSpec& field, uint32_t& value) {
        return CheckedNumber(field, value, [](uint32_t) { return true; });
    }
    bool Number(const FieldSpec& field) {
        uint32_t value = 0;
        return Number(field, value);
    }

    // The count and the bytes of a string field.
    bool String(const FieldSpec& field, std::span<const uint8_t>& bytes) {
        const uint32_t first = view.readPos;
        // This check is why the result of ReadUint16 below can be ignored.
        if (Left() < field.Width()) return Missing(field, FieldPart::LENGTH);
        uint16_t length = 0;
        ReadUint16(view, length);
        // Added before the content is checked, so the count stays on record when the content is
        // short. For 00 05 followed by three bytes, the entry holds 5, then Raw stops with the
        // value missing, right after the count.
        Add(field, first, length, FieldPart::LENGTH);
        return Raw(field, length, bytes);
    }
    // count raw bytes.
    bool Raw(const FieldSpec& field, uint32_t count, std::span<const uint8_t>& bytes) {
        const uint32_t first = view.readPos;
        // A short field consumes nothing, not even the bytes that are there. A count of 0 passes
        // and gives an empty entry.
        if (Left() < count) return Missing(field);
        bytes = Take(count);
        Add(field, first, count);
        return true;
    }

    bool Time(const FieldSpec& field) {
        // The time reader consumes as it goes, so a failure covers the bytes up
        // to the bad one.
        const uint32_t first = view.readPos;
        if (ReadPacketTime(view, &record.time) != 0) return Stop(ReadStop::MISSING, field, first);
        // The number is just a placeholder; the time itself is in record.time.
        Add(field, first, 0);
        return true;
    }

    bool Float(const FieldSpec& field) {
        const uint32_t first = view.readPos;
        float value = 0;
        if (ReadRawFloat(view, value) != 0) return Missing(field);
        // Keeps the bit pattern, not a rounded number: 1.0 is stored as 0x3F800000. Use the
        // reverse bit_cast to get the value back.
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

// The connect flags choose the second half: 0x40 brings a device ID and an API key, 0xC0 a number,
// a user ID and auth info. Both secrets land in record.secret, so record.flags is needed to tell
// them apart.
bool ReadConnect(Reader& reader) {
    PacketRecord& record = reader.record;
    const uint32_t first = reader.Position();
    std::span<const uint8_t> name;
    if (!reader.String(PROTOCOL_NAME_FIELD, name)) return false;
    // Compared as zero-terminated texts.
    const auto upToZero = [](std::span<const uint8_t> bytes) {
        size_t n = 0;
        while (n < bytes.size() && bytes[n] != 0) ++n;
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), n);
    };
    // Bytes after a zero are ignored, so a five-byte name of JRV, 00 and one more byte still
    // matches.
    if (upToZero(name) != PROTOCOL_NAME) {
        // String added two entries, the count and the value. Only the value is dropped here; the
        // count stays.
        record.fields.pop_back();  // the name is reported, not read
        // Skips the two count bytes, so the reported range is the name alone.
        return reader.Stop(ReadStop::NOT_NAME, PROTOCOL_NAME_FIELD, first + PROTOCOL_NAME_FIELD.Width());
    }
    uint32_t version = 0, flags = 0;
    if (!reader.CheckedNumber(VERSION_FIELD, version, [](uint32_t v) { return v == PROTOCOL_VERSION; })) return false;
    const auto knownFlags = [](uint32_t v) { return v == CONNECT_FLAGS_API_KEY || v == CONNECT_FLAGS_AUTH_INFO; };
    if (!reader.CheckedNumber(CONNECT_FLAGS_FIELD, flags, knownFlags)) return false;
    record.flags = static_cast<uint8_t>(flags);
    if (!reader.Number(KEEP_ALIVE_FIELD)) return false;
    if (flags == CONNECT_FLAGS_API_KEY) {
        if (!reader.String(DEVICE_ID_FIELD, record.deviceId)) return false;
        record.hasDeviceId = true;
        if (!reader.String(API_KEY_FIELD, record.secret)) return false;
    } else {
        if (!reader.Number(DEVICE_ID_HIGH_LOW_FIELD)) return false;
        if (!reader.String(USER_ID_FIELD, record.userId)) return false;
        if (!reader.String(AUTH_INFO_FIELD, record.secret)) return false;
    }
    return reader.Finish();
}

bool ReadConnectResponse(Reader& reader) {
    PacketRecord& record = reader.record;
    uint32_t flags = 0, code = 0;
    // The bound is the size of the text table, so an accepted value can index it directly. The
    // return code below follows the same rule.
    if (!reader.CheckedNumber(RESPONSE_FLAGS_FIELD, flags, [](uint32_t v) { return v < CONNRESP_FLAG_TEXTS.size(); }))
        return false;
    record.flags = static_cast<uint8_t>(flags);
    if (!reader.CheckedNumber(RETURN_CODE_FIELD, code, [](uint32_t v) { return v < CONNECT_RETURN_TEXTS.size(); }))
        return false;
    record.code = static_cast<uint8_t>(code);
    // With flags 0 no code is expected, and bytes after the return code end the reading as
    // LEFTOVER.
    if (flags == CONNRESP_FLAG_AUTH_CODE && !reader.String(AUTH_CODE_FIELD, record.text)) return false;
    return reader.Finish();
}

bool ReadPushData(Reader& reader) {
    PacketRecord& record = reader.record;
    if (!reader.String(DEVICE_ID_FIELD, record.deviceId)) return false;
    record.hasDeviceId = true;
    // The one field sized by the remaining length: what follows the device ID
    // field. A remaining length too small for the device ID field gives no data.
    const int64_t dataLength =
        int64_t{record.remainingLength} - (int64_t{DEVICE_ID_FIELD.Width()} + int64_t(record.deviceId.size()));
    // Signed 64-bit arithmetic keeps a small length from wrapping to a huge count. Remaining
    // length 12 with a 4-byte ID gives 12 - (2 + 4) = 6 data bytes; 5 with a 6-byte ID gives -3
    // and stops here. Raw still checks the result against the bytes present.
    if (dataLength < 0) return reader.Missing(PUSH_DATA_FIELD);
    if (!reader.Raw(PUSH_DATA_FIELD, static_cast<uint32_t>(dataLength), record.payload)) return false;
    return reader.Finish();
}

bool ReadClose(Reader& reader) {
    uint32_t code = 0;
    if (!reader.Number(CLOSE_CODE_FIELD, code)) return false;
    reader.record.code = static_cast<uint8_t>(code);
    return reader.Finish();
}

// Requests and responses share this layout. A request without a body length stops as MISSING,
// whereas a response may end after the ID.
bool ReadCommand(Reader& reader, bool isResponse) {
    PacketRecord& record = reader.record;
    if (!reader.String(COMMAND_ID_FIELD, record.text)) return false;
    if (isResponse && reader.Left() == 0) return reader.Finish();  // a response may carry its ID alone
    uint32_t bodyLength = 0;
    if (!reader.Number(BODY_LENGTH_FIELD, bodyLength)) return false;
    if (!reader.Raw(BODY_FIELD, bodyLength, record.payload)) return false;
    return reader.Finish();
}

// The length counts the custom bytes too: a length of 10 means 2 custom bytes and 8 of text.
// Shared by types 5 and 6, the latter having read its time first.
bool ReadDelimitedText(Reader& reader) {
    uint32_t length = 0;
    if (!reader.Number(TEXT_LENGTH_FIELD, length)) return false;
    std::span<const uint8_t> bytes;
    // Ruling out lengths below 2 keeps the subtraction below from wrapping. The check on the bytes
    // left means the Raw call that follows cannot fail.
    if (length < CUSTOM_BYTE_COUNT || reader.Left() < CUSTOM_BYTE_COUNT) return reader.Missing(CUSTOM_BYTES_FIELD);
    reader.Raw(CUSTOM_BYTES_FIELD, CUSTOM_BYTE_COUNT, bytes);
    if (!reader.Raw(TEXT_FIELD, length - CUSTOM_BYTE_COUNT, reader.record.text)) return false;
    return reader.Finish();
}

bool ReadFloatPoints(Reader& reader) {
    if (!reader.Time(DEFAULT_TIME_FIELD)) return false;
    uint32_t count = 0;
    if (!reader.Number(POINT_COUNT_FIELD, count)) return false;
    // Each point takes 6 bytes and adds a stream entry followed by a float entry. If the packet
    // ends early, the points before the break stay in record.fields.
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.Number(STREAM_FIELD) || !reader.Float(FLOAT_VALUE_FIELD)) return false;
    }
    return reader.Finish();
}

// Expects ReadSaveData to have set record.dataType to a value from 1 to 7. The default case
// therefore means type 7; a new data type needs its own case, or it would be read as float points.
bool ReadSavePayload(Reader& reader) {
    PacketRecord& record = reader.record;
    switch (record.dataType) {
        case SAVE_JSON_FORM1:
        case SAVE_JSON_FORM2:
        case SAVE_JSON_FORM3:
            if (!reader.String(JSON_TEXT_FIELD, record.text)) return false;
            return reader.Finish();
        case SAVE_BINARY: {
            if (!reader.String(DESCRIPTION_FIELD, record.text)) return false;
            uint32_t dataLength = 0;
            // Local because record.payload already holds the whole payload. The position of the
            // data itself is kept in the BINARY_DATA entry.
            std::span<const uint8_t> data;
            if (!reader.Number(DATA_LENGTH_FIELD, dataLength)) return false;
            if (!reader.Raw(BINARY_DATA_FIELD, dataLength, data)) return false;
            return reader.Finish();
        }
        case SAVE_DELIMITED: return ReadDelimitedText(reader);
        case SAVE_DELIMITED_TIME:
            if (!reader.Time(DEFAULT_TIME_FIELD)) return false;
            return ReadDelimitedText(reader);
        default: return ReadFloatPoints(reader);
    }
}

bool ReadSaveData(Reader& reader) {
    PacketRecord& record = reader.record;
    uint32_t flagsByte = 0;
    if (!reader.Number(SAVE_FLAGS_FIELD, flagsByte)) return false;
    // Every byte is accepted; one outside the four known values means no option.
    record.flags = FindSaveFlags(static_cast<uint8_t>(flagsByte)).flags;
    if ((record.flags & SAVE_FLAG_DEVICE_ID) != 0) {
        if (!reader.String(DEVICE_ID_FIELD, record.deviceId)) return false;
        record.hasDeviceId = true;
    }
    if ((record.flags & SAVE_FLAG_MSG_NUMBER) != 0) {
        uint32_t number = 0;
        if (!reader.Number(MESSAGE_NUMBER_FIELD, number)) return false;
        record.messageNumber = static_cast<uint16_t>(number);
    }
    uint32_t dataType = 0;
    const auto known = [](uint32_t v) { return FindSaveDataType(static_cast<uint8_t>(v)) != nullptr; };
    if (!reader.CheckedNumber(DATA_TYPE_FIELD, dataType, known)) return false;
    record.dataType = static_cast<uint8_t>(dataType);
    // Runs from just after the data type byte to the end of the packet, so it includes inner
    // counts, times and any leftover bytes. It is set before the payload is checked and stays set
    // if that check fails.
    record.payload = record.bytes.subspan(reader.Position());
    return ReadSavePayload(reader);
}

bool ReadSaveDataResponse(Reader& reader) {
    PacketRecord& record = reader.record;
    uint32_t flags = 0;
    if (!reader.Number(ACK_FLAGS_FIELD, flags)) return false;
    record.flags = static_cast<uint8_t>(flags);
    // The number and result are read only when the byte equals 0x40 exactly, not merely when that
    // bit is set. With any other value the message must end here to be COMPLETE.
    if (flags != SAVE_ACK_FLAG) return reader.Finish();
    uint32_t number = 0, result = 0;
    if (!reader.Number(ACK_NUMBER_FIELD, number)) return false;
    record.messageNumber = static_cast<uint16_t>(number);
    if (!reader.Number(ACK_RESULT_FIELD, result)) return false;
    record.code = static_cast<uint8_t>(result);
    // Set directly rather than through Stop, because the range runs from the cursor to the
    // packet's end instead of ending at the cursor. The result byte itself was read and has its
    // entry.
    if (result != 0) {
        // A failure the cloud reports ends the message; what follows is not read.
        record.stop = {ReadStop::REFUSAL, ACK_RESULT_FIELD.id, FieldPart::VALUE, reader.Position(),
                       reader.view.writePos};
        return false;
    }
    return reader.Finish();
}

using MessageReader = bool (*)(Reader&);

struct MessageReaderEntry {
    uint8_t type;
    MessageReader read;
};

// Has a row for each type in MESSAGE_TYPES; a type added there needs one here, or its body would
// go unread. The two ping types have no body, so bytes after their length end as LEFTOVER.
constexpr MessageReaderEntry MESSAGE_READERS[] = {
    {MSG_CONNECT, ReadConnect},
    {MSG_CONNECT_RESP, ReadConnectResponse},
    {MSG_PUSH_DATA, ReadPushData},
    {MSG_CLOSE, ReadClose},
    {MSG_SAVE_DATA, ReadSaveData},
    {MSG_SAVE_DATA_RESP, ReadSaveDataResponse},
    {MSG_CMD_REQ, [](Reader& reader) { return ReadCommand(reader, false); }},
    {MSG_CMD_RESP, [](Reader& reader) { return ReadCommand(reader, true); }},
    {MSG_PING, [](Reader& reader) { return reader.Finish(); }},
    {MSG_PING_RESP, [](Reader& reader) { return reader.Finish(); }},
};

}  // namespace

// Resets the record, reads the type and remaining length, then hands the body to the reader for
// that type. The outcome is in record.stop, and the spans in the record borrow packet, which must
// outlive their use.
void ReadPacket(std::span<const uint8_t> packet, PacketRecord& record, PacketSide side) {
    // The vector is moved out and back around the reset so that its storage is reused when one
    // record reads many packets.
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
    // On the DEVICE side, a known type that devices do not send, such as 0x20, is refused just
    // like an unknown byte.
    if (info == nullptr || (side == PacketSide::DEVICE && !info->sentByDevice)) {
        // Removes the entry Number just added, so a refused type appears only in the stop, whose
        // range is byte 0 to 1.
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
    for (const MessageReaderEntry& entry : MESSAGE_READERS) {
        if (entry.type == record.messageType) {
            // The result can be dropped because a reader that returns false has already set
            // record.stop.
            entry.read(reader);
            return;
        }
    }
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
