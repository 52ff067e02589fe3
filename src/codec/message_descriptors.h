// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One descriptor per message and per save-data form: its fields in packet
// order, each with its shape, its name and the conditions that shape the
// message. The builders (message_writer.h) write packets by these tables and
// the packet record (packet_record.h) reads by them; no other code lists a
// message's fields.
//
// Field names are stable: the Wireshark dissector names its fields
// `jrv.<name>` from them. A field has one name wherever it appears. Names are
// bare where a field means the same in every message (device_id, msg_number)
// or belongs to the connect request alone (api_key, user_id); the flags, codes
// and lengths each message has its own of carry the message's prefix
// (connack.flags, ack.result, cmd.body), and so do the save-data payload
// fields (save.json, save.time).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/message_catalogue.h"
#include "codec/message_fields.h"

namespace jrv {

// When a field is in the message.
enum class Presence : uint8_t {
    ALWAYS,
    FLAG_BIT,     // the message's flags have the bit `condition`
    FLAGS_ARE,    // the message's flags are `condition`
    BODY_GIVEN,   // always read; built only when the body (a payload) is not empty
    BODY_OR_END,  // read unless the message ends before it; built only when the body is not empty
    REPEATED,     // the `group` fields from here, as many times as the item count `countedBy` says
};

// How many bytes a raw field takes.
enum class SizeRule : uint8_t {
    OWN,      // the coding's: a fixed width, or a string's own 16-bit count
    FIXED,    // `fixedSize` bytes, the first of those the byte count `countedBy` gives
    COUNTED,  // what the byte count `countedBy` gives, less the fields taken from it before
    TO_END,   // up to the end of the remaining length
};

// What the reader accepts of a field; the builders write accepted values.
enum class ValueCheck : uint8_t {
    ANY,
    PROTOCOL_NAME,    // the text up to its first zero byte is PROTOCOL_NAME; else NOT_NAME
    RANGE,            // low..high; else WRONG
    EITHER,           // low or high; else WRONG
    ZERO_OR_REFUSAL,  // a value other than 0 is a refusal that ends the message
};

// Where a field's value goes in the packet record and comes from in the
// builders' values (MessageValues in message_writer.h).
enum class FieldSlot : uint8_t {
    NONE,              // not kept; the builders write `constant` (PROTOCOL_NAME for the name)
    FLAGS,
    KNOWN_SAVE_FLAGS,  // the flags, a byte outside the four known values reading as 0x00
    DEVICE_ID,
    SECRET,            // the API key or the auth info
    USER_ID,
    MESSAGE_NUMBER,
    DATA_TYPE,         // also: the record's payload is all that follows the field
    CODE,
    TEXT,
    PAYLOAD,
    TIME,
    BYTE_COUNT,        // the bytes of the fields counted by it (built as their total)
    ITEM_COUNT,        // the times a group is repeated (built as the number of points)
    CUSTOM_BYTES,      // built from the values' custom bytes; not kept
    BINARY_DATA,       // built from the values' payload; not kept (the record's payload is the whole form)
    POINT_STREAM,      // of the values' point being built; not kept
    POINT_VALUE,
};

struct MessageField {
    FieldShape shape;
    std::string_view name;
    FieldSlot slot = FieldSlot::NONE;
    Presence presence = Presence::ALWAYS;
    uint8_t condition = 0;  // the flags of FLAG_BIT and FLAGS_ARE
    uint8_t group = 1;      // the fields the presence covers, this one first
    SizeRule size = SizeRule::OWN;
    uint8_t fixedSize = 0;
    FieldId countedBy = FieldId::TYPE;  // FIXED, COUNTED and REPEATED: the count, the nearest number field before
    ValueCheck check = ValueCheck::ANY;
    uint8_t low = 0, high = 0;
    uint16_t constant = 0;  // what the builders write of a number field with no slot
};

struct MessageDescriptor {
    uint8_t type;
    std::string_view name;
    std::span<const MessageField> fields;
    bool saveForm = false;  // the fields of the save form of the data type follow
};

struct SaveFormDescriptor {
    uint8_t dataType;
    std::string_view name;
    std::span<const MessageField> fields;
};

// The bytes every packet of the fields has apart from its texts and raw bytes:
// the widths of the fields present whatever the flags.
constexpr uint32_t FixedBytes(std::span<const MessageField> fields) {
    uint32_t sum = 0;
    for (size_t i = 0; i < fields.size();) {
        if (fields[i].presence != Presence::ALWAYS) {
            i += fields[i].group;
            continue;
        }
        sum += fields[i++].shape.Width();
    }
    return sum;
}

// The two fields every packet begins with.
inline constexpr MessageField PACKET_HEAD_FIELDS[] = {
    {.shape = TYPE_FIELD, .name = "msg_type"},
    {.shape = REMAINING_LENGTH_FIELD, .name = "remaining_length"},
};

// The two methods differ after the keep-alive time, by the flags.
inline constexpr MessageField CONNECT_FIELDS[] = {
    {.shape = PROTOCOL_NAME_FIELD, .name = "protocol_name", .check = ValueCheck::PROTOCOL_NAME},
    {.shape = VERSION_FIELD,
     .name = "protocol_version",
     .check = ValueCheck::RANGE,
     .low = PROTOCOL_VERSION,
     .high = PROTOCOL_VERSION,
     .constant = PROTOCOL_VERSION},
    {.shape = CONNECT_FLAGS_FIELD,
     .name = "connect.flags",
     .slot = FieldSlot::FLAGS,
     .check = ValueCheck::EITHER,
     .low = CONNECT_FLAGS_API_KEY,
     .high = CONNECT_FLAGS_AUTH_INFO},
    {.shape = KEEP_ALIVE_FIELD, .name = "keep_alive", .constant = KEEP_ALIVE},
    {.shape = DEVICE_ID_FIELD,
     .name = "device_id",
     .slot = FieldSlot::DEVICE_ID,
     .presence = Presence::FLAGS_ARE,
     .condition = CONNECT_FLAGS_API_KEY,
     .group = 2},
    {.shape = API_KEY_FIELD, .name = "api_key", .slot = FieldSlot::SECRET},
    {.shape = DEVICE_ID_HIGH_LOW_FIELD,
     .name = "device_id_high_low",
     .presence = Presence::FLAGS_ARE,
     .condition = CONNECT_FLAGS_AUTH_INFO,
     .group = 3},
    {.shape = USER_ID_FIELD, .name = "user_id", .slot = FieldSlot::USER_ID},
    {.shape = AUTH_INFO_FIELD, .name = "auth_info", .slot = FieldSlot::SECRET},
};

inline constexpr MessageField CONNECT_RESPONSE_FIELDS[] = {
    {.shape = RESPONSE_FLAGS_FIELD,
     .name = "connack.flags",
     .slot = FieldSlot::FLAGS,
     .check = ValueCheck::RANGE,
     .high = CONNRESP_FLAG_TEXTS.size() - 1},
    {.shape = RETURN_CODE_FIELD,
     .name = "connack.code",
     .slot = FieldSlot::CODE,
     .check = ValueCheck::RANGE,
     .high = CONNECT_RETURN_TEXTS.size() - 1},
    {.shape = AUTH_CODE_FIELD,
     .name = "auth_code",
     .slot = FieldSlot::TEXT,
     .presence = Presence::FLAGS_ARE,
     .condition = CONNRESP_FLAG_AUTH_CODE},
};

// The one field sized by the remaining length: what follows the device ID.
inline constexpr MessageField PUSH_DATA_FIELDS[] = {
    {.shape = DEVICE_ID_FIELD, .name = "device_id", .slot = FieldSlot::DEVICE_ID},
    {.shape = PUSH_DATA_FIELD, .name = "push.data", .slot = FieldSlot::PAYLOAD, .size = SizeRule::TO_END},
};

inline constexpr MessageField CLOSE_FIELDS[] = {
    {.shape = CLOSE_CODE_FIELD, .name = "close.code", .slot = FieldSlot::CODE},
};

// Flags, the device ID and message number they announce, the data type; the
// save form of the type follows.
inline constexpr MessageField SAVE_DATA_FIELDS[] = {
    {.shape = SAVE_FLAGS_FIELD, .name = "save.flags", .slot = FieldSlot::KNOWN_SAVE_FLAGS},
    {.shape = DEVICE_ID_FIELD,
     .name = "device_id",
     .slot = FieldSlot::DEVICE_ID,
     .presence = Presence::FLAG_BIT,
     .condition = SAVE_FLAG_DEVICE_ID},
    {.shape = MESSAGE_NUMBER_FIELD,
     .name = "msg_number",
     .slot = FieldSlot::MESSAGE_NUMBER,
     .presence = Presence::FLAG_BIT,
     .condition = SAVE_FLAG_MSG_NUMBER},
    {.shape = DATA_TYPE_FIELD,
     .name = "save.type",
     .slot = FieldSlot::DATA_TYPE,
     .check = ValueCheck::RANGE,
     .low = SAVE_JSON_FORM1,
     .high = SAVE_FLOAT_TIME},
};

// An answer without the acknowledgement flag ends after its flags; a result
// other than 0 ends it there, whatever follows.
inline constexpr MessageField SAVE_RESPONSE_FIELDS[] = {
    {.shape = ACK_FLAGS_FIELD, .name = "ack.flags", .slot = FieldSlot::FLAGS},
    {.shape = ACK_NUMBER_FIELD,
     .name = "ack.msg_number",
     .slot = FieldSlot::MESSAGE_NUMBER,
     .presence = Presence::FLAGS_ARE,
     .condition = SAVE_ACK_FLAG,
     .group = 2},
    {.shape = ACK_RESULT_FIELD, .name = "ack.result", .slot = FieldSlot::CODE, .check = ValueCheck::ZERO_OR_REFUSAL},
};

// A request's builder leaves out the body length and body when the body is
// empty; a response may carry its ID alone.
inline constexpr MessageField COMMAND_ID_ENTRY{.shape = COMMAND_ID_FIELD, .name = "cmd.id", .slot = FieldSlot::TEXT};
inline constexpr MessageField BODY_ENTRY{.shape = BODY_FIELD,
                                         .name = "cmd.body",
                                         .slot = FieldSlot::PAYLOAD,
                                         .size = SizeRule::COUNTED,
                                         .countedBy = FieldId::BODY_LENGTH};
constexpr MessageField BodyLengthEntry(Presence presence) {
    return {.shape = BODY_LENGTH_FIELD,
            .name = "cmd.body_length",
            .slot = FieldSlot::BYTE_COUNT,
            .presence = presence,
            .group = 2};
}
inline constexpr MessageField COMMAND_REQUEST_FIELDS[] = {COMMAND_ID_ENTRY, BodyLengthEntry(Presence::BODY_GIVEN),
                                                          BODY_ENTRY};
inline constexpr MessageField COMMAND_RESPONSE_FIELDS[] = {COMMAND_ID_ENTRY, BodyLengthEntry(Presence::BODY_OR_END),
                                                           BODY_ENTRY};

inline constexpr std::array<MessageDescriptor, 10> MESSAGE_DESCRIPTORS = {{
    {MSG_CONNECT, "connect", CONNECT_FIELDS},
    {MSG_CONNECT_RESP, "connack", CONNECT_RESPONSE_FIELDS},
    {MSG_PUSH_DATA, "push", PUSH_DATA_FIELDS},
    {MSG_CLOSE, "close", CLOSE_FIELDS},
    {MSG_SAVE_DATA, "save", SAVE_DATA_FIELDS, true},
    {MSG_SAVE_DATA_RESP, "ack", SAVE_RESPONSE_FIELDS},
    {MSG_CMD_REQ, "cmd_req", COMMAND_REQUEST_FIELDS},
    {MSG_CMD_RESP, "cmd_resp", COMMAND_RESPONSE_FIELDS},
    {MSG_PING, "ping", {}},
    {MSG_PING_RESP, "pingresp", {}},
}};

// Types 1, 3 and 4.
inline constexpr MessageField SAVE_JSON_FIELDS[] = {
    {.shape = JSON_TEXT_FIELD, .name = "save.json", .slot = FieldSlot::TEXT},
};

inline constexpr MessageField SAVE_BINARY_FIELDS[] = {
    {.shape = DESCRIPTION_FIELD, .name = "save.description", .slot = FieldSlot::TEXT},
    {.shape = DATA_LENGTH_FIELD, .name = "save.data_length", .slot = FieldSlot::BYTE_COUNT},
    {.shape = BINARY_DATA_FIELD,
     .name = "save.binary",
     .slot = FieldSlot::BINARY_DATA,
     .size = SizeRule::COUNTED,
     .countedBy = FieldId::DATA_LENGTH},
};

// Types 5 and 6: a counted text whose first two bytes are the custom bytes.
inline constexpr MessageField TEXT_LENGTH_ENTRY{
    .shape = TEXT_LENGTH_FIELD, .name = "save.text_length", .slot = FieldSlot::BYTE_COUNT};
inline constexpr MessageField CUSTOM_BYTES_ENTRY{.shape = CUSTOM_BYTES_FIELD,
                                                 .name = "save.custom",
                                                 .slot = FieldSlot::CUSTOM_BYTES,
                                                 .size = SizeRule::FIXED,
                                                 .fixedSize = CUSTOM_BYTE_COUNT,
                                                 .countedBy = FieldId::TEXT_LENGTH};
inline constexpr MessageField TEXT_ENTRY{.shape = TEXT_FIELD,
                                         .name = "save.text",
                                         .slot = FieldSlot::TEXT,
                                         .size = SizeRule::COUNTED,
                                         .countedBy = FieldId::TEXT_LENGTH};
inline constexpr MessageField DEFAULT_TIME_ENTRY{
    .shape = DEFAULT_TIME_FIELD, .name = "save.time", .slot = FieldSlot::TIME};

inline constexpr MessageField SAVE_DELIMITED_FIELDS[] = {TEXT_LENGTH_ENTRY, CUSTOM_BYTES_ENTRY, TEXT_ENTRY};
inline constexpr MessageField SAVE_DELIMITED_TIME_FIELDS[] = {DEFAULT_TIME_ENTRY, TEXT_LENGTH_ENTRY,
                                                              CUSTOM_BYTES_ENTRY, TEXT_ENTRY};

// Type 7: the time, the point count, then that many points.
inline constexpr MessageField SAVE_FLOAT_FIELDS[] = {
    DEFAULT_TIME_ENTRY,
    {.shape = POINT_COUNT_FIELD, .name = "save.point_count", .slot = FieldSlot::ITEM_COUNT},
    {.shape = STREAM_FIELD,
     .name = "save.stream",
     .slot = FieldSlot::POINT_STREAM,
     .presence = Presence::REPEATED,
     .group = 2,
     .countedBy = FieldId::POINT_COUNT},
    {.shape = FLOAT_VALUE_FIELD, .name = "save.value", .slot = FieldSlot::POINT_VALUE},
};

inline constexpr std::array<SaveFormDescriptor, 7> SAVE_FORMS = {{
    {SAVE_JSON_FORM1, "json1", SAVE_JSON_FIELDS},
    {SAVE_BINARY, "binary", SAVE_BINARY_FIELDS},
    {SAVE_JSON_FORM2, "json2", SAVE_JSON_FIELDS},
    {SAVE_JSON_FORM3, "json3", SAVE_JSON_FIELDS},
    {SAVE_DELIMITED, "delimited", SAVE_DELIMITED_FIELDS},
    {SAVE_DELIMITED_TIME, "delimited_time", SAVE_DELIMITED_TIME_FIELDS},
    {SAVE_FLOAT_TIME, "float_time", SAVE_FLOAT_FIELDS},
}};

// nullptr for a byte that is no message type.
constexpr const MessageDescriptor* FindMessageDescriptor(uint8_t type) {
    for (const MessageDescriptor& message : MESSAGE_DESCRIPTORS)
        if (message.type == type) return &message;
    return nullptr;
}

// nullptr for 0 and 8..255.
constexpr const SaveFormDescriptor* FindSaveForm(uint8_t dataType) {
    for (const SaveFormDescriptor& form : SAVE_FORMS)
        if (form.dataType == dataType) return &form;
    return nullptr;
}

}  // namespace jrv
