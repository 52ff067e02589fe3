// The body of each message as a list of fields: the one place that says how
// wide a field is. The builders size their packets from these lists and the
// packet reader reads by them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace jrv {

enum class FieldId : uint8_t {
    TYPE,
    REMAINING_LENGTH,
    // Connect request.
    PROTOCOL_NAME,
    VERSION,
    CONNECT_FLAGS,
    KEEP_ALIVE,
    DEVICE_ID,  // also of push data and save data
    API_KEY,
    DEVICE_ID_HIGH_LOW,
    USER_ID,
    AUTH_INFO,
    // Connect response.
    RESPONSE_FLAGS,
    RETURN_CODE,
    AUTH_CODE,
    // Push data and close.
    PUSH_DATA,
    CLOSE_CODE,
    // Save data.
    SAVE_FLAGS,
    MESSAGE_NUMBER,
    DATA_TYPE,
    JSON_TEXT,
    DESCRIPTION,
    DATA_LENGTH,
    BINARY_DATA,
    TEXT_LENGTH,
    CUSTOM_BYTES,
    TEXT,
    DEFAULT_TIME,
    POINT_COUNT,
    STREAM,
    FLOAT_VALUE,
    // Save-data response.
    ACK_FLAGS,
    ACK_NUMBER,
    ACK_RESULT,
    // Command request and response.
    COMMAND_ID,
    BODY_LENGTH,
    BODY,
};

enum class FieldCoding : uint8_t {
    BYTE,
    UINT16,  // big-endian
    UINT32,  // big-endian
    STRING,  // 16-bit byte count, then the bytes
    TIME,    // year - 2000, month, day, hour, minute, second
    FLOAT,   // IEEE-754 single, little-endian
    RAW,     // bytes whose count another field gives
    LENGTH,  // the remaining length: 1 to 4 bytes of 7-bit groups
};

// The bytes a field takes apart from its content: the whole of a fixed-width
// field, the count of a string field, nothing for raw bytes.
constexpr uint32_t FixedWidth(FieldCoding coding) {
    switch (coding) {
        case FieldCoding::BYTE: return 1;
        case FieldCoding::UINT16:
        case FieldCoding::STRING: return 2;
        case FieldCoding::UINT32:
        case FieldCoding::FLOAT: return 4;
        case FieldCoding::TIME: return 6;
        case FieldCoding::RAW:
        case FieldCoding::LENGTH: return 0;
    }
    return 0;
}

struct FieldSpec {
    FieldId id;
    FieldCoding coding;
    constexpr uint32_t Width() const { return FixedWidth(coding); }
};

using FieldList = std::initializer_list<FieldSpec>;

// The fixed bytes of a list of fields; a packet's remaining length is that plus
// the contents of its strings and raw bytes.
constexpr uint32_t FixedBytes(FieldList fields) {
    uint32_t sum = 0;
    for (const FieldSpec& field : fields) sum += field.Width();
    return sum;
}

inline constexpr FieldSpec TYPE_FIELD{FieldId::TYPE, FieldCoding::BYTE};
inline constexpr FieldSpec REMAINING_LENGTH_FIELD{FieldId::REMAINING_LENGTH, FieldCoding::LENGTH};

// Connect request, both methods.
inline constexpr FieldSpec PROTOCOL_NAME_FIELD{FieldId::PROTOCOL_NAME, FieldCoding::STRING};
inline constexpr FieldSpec VERSION_FIELD{FieldId::VERSION, FieldCoding::BYTE};
inline constexpr FieldSpec CONNECT_FLAGS_FIELD{FieldId::CONNECT_FLAGS, FieldCoding::BYTE};
inline constexpr FieldSpec KEEP_ALIVE_FIELD{FieldId::KEEP_ALIVE, FieldCoding::UINT16};
inline constexpr FieldSpec DEVICE_ID_FIELD{FieldId::DEVICE_ID, FieldCoding::STRING};
inline constexpr FieldSpec API_KEY_FIELD{FieldId::API_KEY, FieldCoding::STRING};
inline constexpr FieldSpec DEVICE_ID_HIGH_LOW_FIELD{FieldId::DEVICE_ID_HIGH_LOW, FieldCoding::UINT16};
inline constexpr FieldSpec USER_ID_FIELD{FieldId::USER_ID, FieldCoding::STRING};
inline constexpr FieldSpec AUTH_INFO_FIELD{FieldId::AUTH_INFO, FieldCoding::STRING};
inline constexpr FieldList CONNECT_HEAD_FIELDS{PROTOCOL_NAME_FIELD, VERSION_FIELD, CONNECT_FLAGS_FIELD,
                                               KEEP_ALIVE_FIELD};
inline constexpr FieldList CONNECT_API_KEY_FIELDS{DEVICE_ID_FIELD, API_KEY_FIELD};
inline constexpr FieldList CONNECT_AUTH_INFO_FIELDS{DEVICE_ID_HIGH_LOW_FIELD, USER_ID_FIELD, AUTH_INFO_FIELD};

// Connect response.
inline constexpr FieldSpec RESPONSE_FLAGS_FIELD{FieldId::RESPONSE_FLAGS, FieldCoding::BYTE};
inline constexpr FieldSpec RETURN_CODE_FIELD{FieldId::RETURN_CODE, FieldCoding::BYTE};
inline constexpr FieldSpec AUTH_CODE_FIELD{FieldId::AUTH_CODE, FieldCoding::STRING};  // when the flags say so
inline constexpr FieldList CONNECT_RESPONSE_FIELDS{RESPONSE_FLAGS_FIELD, RETURN_CODE_FIELD};

// Push data: the device ID, then the data up to the end of the remaining length.
inline constexpr FieldSpec PUSH_DATA_FIELD{FieldId::PUSH_DATA, FieldCoding::RAW};
inline constexpr FieldList PUSH_DATA_FIELDS{DEVICE_ID_FIELD, PUSH_DATA_FIELD};

inline constexpr FieldSpec CLOSE_CODE_FIELD{FieldId::CLOSE_CODE, FieldCoding::BYTE};
inline constexpr FieldList CLOSE_FIELDS{CLOSE_CODE_FIELD};

// Save data: flags, the device ID and message number the flags announce, the
// data type, then the payload of the type.
inline constexpr FieldSpec SAVE_FLAGS_FIELD{FieldId::SAVE_FLAGS, FieldCoding::BYTE};
inline constexpr FieldSpec MESSAGE_NUMBER_FIELD{FieldId::MESSAGE_NUMBER, FieldCoding::UINT16};
inline constexpr FieldSpec DATA_TYPE_FIELD{FieldId::DATA_TYPE, FieldCoding::BYTE};
inline constexpr FieldList SAVE_HEAD_FIELDS{SAVE_FLAGS_FIELD, DATA_TYPE_FIELD};  // without the options

inline constexpr FieldSpec JSON_TEXT_FIELD{FieldId::JSON_TEXT, FieldCoding::STRING};
inline constexpr FieldList SAVE_JSON_FIELDS{JSON_TEXT_FIELD};

inline constexpr FieldSpec DESCRIPTION_FIELD{FieldId::DESCRIPTION, FieldCoding::STRING};
inline constexpr FieldSpec DATA_LENGTH_FIELD{FieldId::DATA_LENGTH, FieldCoding::UINT32};
inline constexpr FieldSpec BINARY_DATA_FIELD{FieldId::BINARY_DATA, FieldCoding::RAW};
inline constexpr FieldList SAVE_BINARY_FIELDS{DESCRIPTION_FIELD, DATA_LENGTH_FIELD, BINARY_DATA_FIELD};

// Types 5 and 6: a string field whose text begins with two custom bytes.
inline constexpr FieldSpec TEXT_LENGTH_FIELD{FieldId::TEXT_LENGTH, FieldCoding::UINT16};
inline constexpr FieldSpec CUSTOM_BYTES_FIELD{FieldId::CUSTOM_BYTES, FieldCoding::RAW};
inline constexpr FieldSpec TEXT_FIELD{FieldId::TEXT, FieldCoding::RAW};
constexpr uint32_t CUSTOM_BYTE_COUNT = 2;
inline constexpr FieldSpec DEFAULT_TIME_FIELD{FieldId::DEFAULT_TIME, FieldCoding::TIME};
inline constexpr FieldList SAVE_DELIMITED_FIELDS{TEXT_LENGTH_FIELD, CUSTOM_BYTES_FIELD, TEXT_FIELD};
inline constexpr FieldList SAVE_DELIMITED_TIME_FIELDS{DEFAULT_TIME_FIELD, TEXT_LENGTH_FIELD, CUSTOM_BYTES_FIELD,
                                                      TEXT_FIELD};

// Type 7: the time, the point count, then that many points.
inline constexpr FieldSpec POINT_COUNT_FIELD{FieldId::POINT_COUNT, FieldCoding::UINT16};
inline constexpr FieldSpec STREAM_FIELD{FieldId::STREAM, FieldCoding::UINT16};
inline constexpr FieldSpec FLOAT_VALUE_FIELD{FieldId::FLOAT_VALUE, FieldCoding::FLOAT};
inline constexpr FieldList SAVE_FLOAT_FIELDS{DEFAULT_TIME_FIELD, POINT_COUNT_FIELD};
inline constexpr FieldList FLOAT_POINT_FIELDS{STREAM_FIELD, FLOAT_VALUE_FIELD};

// Save-data response.
inline constexpr FieldSpec ACK_FLAGS_FIELD{FieldId::ACK_FLAGS, FieldCoding::BYTE};
inline constexpr FieldSpec ACK_NUMBER_FIELD{FieldId::ACK_NUMBER, FieldCoding::UINT16};
inline constexpr FieldSpec ACK_RESULT_FIELD{FieldId::ACK_RESULT, FieldCoding::BYTE};
inline constexpr FieldList SAVE_RESPONSE_FIELDS{ACK_FLAGS_FIELD, ACK_NUMBER_FIELD, ACK_RESULT_FIELD};

// Command request and response; the body length and body may be left out.
inline constexpr FieldSpec COMMAND_ID_FIELD{FieldId::COMMAND_ID, FieldCoding::STRING};
inline constexpr FieldSpec BODY_LENGTH_FIELD{FieldId::BODY_LENGTH, FieldCoding::UINT32};
inline constexpr FieldSpec BODY_FIELD{FieldId::BODY, FieldCoding::RAW};
inline constexpr FieldList COMMAND_ID_FIELDS{COMMAND_ID_FIELD};
inline constexpr FieldList COMMAND_BODY_FIELDS{BODY_LENGTH_FIELD, BODY_FIELD};

}  // namespace jrv
