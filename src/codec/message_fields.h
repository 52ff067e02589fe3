// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The fields of the messages: each field's id and coding (its shape), the one
// place that says how wide a field is. Which fields a message has, in what
// order and on what conditions is in message_descriptors.h.
#pragma once

#include <cstdint>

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

// A field's shape: what it is and how it is coded.
struct FieldShape {
    FieldId id;
    FieldCoding coding;
    constexpr uint32_t Width() const { return FixedWidth(coding); }
};

inline constexpr FieldShape TYPE_FIELD{FieldId::TYPE, FieldCoding::BYTE};
inline constexpr FieldShape REMAINING_LENGTH_FIELD{FieldId::REMAINING_LENGTH, FieldCoding::LENGTH};

// Connect request.
inline constexpr FieldShape PROTOCOL_NAME_FIELD{FieldId::PROTOCOL_NAME, FieldCoding::STRING};
inline constexpr FieldShape VERSION_FIELD{FieldId::VERSION, FieldCoding::BYTE};
inline constexpr FieldShape CONNECT_FLAGS_FIELD{FieldId::CONNECT_FLAGS, FieldCoding::BYTE};
inline constexpr FieldShape KEEP_ALIVE_FIELD{FieldId::KEEP_ALIVE, FieldCoding::UINT16};
inline constexpr FieldShape DEVICE_ID_FIELD{FieldId::DEVICE_ID, FieldCoding::STRING};
inline constexpr FieldShape API_KEY_FIELD{FieldId::API_KEY, FieldCoding::STRING};
inline constexpr FieldShape DEVICE_ID_HIGH_LOW_FIELD{FieldId::DEVICE_ID_HIGH_LOW, FieldCoding::UINT16};
inline constexpr FieldShape USER_ID_FIELD{FieldId::USER_ID, FieldCoding::STRING};
inline constexpr FieldShape AUTH_INFO_FIELD{FieldId::AUTH_INFO, FieldCoding::STRING};

// Connect response.
inline constexpr FieldShape RESPONSE_FLAGS_FIELD{FieldId::RESPONSE_FLAGS, FieldCoding::BYTE};
inline constexpr FieldShape RETURN_CODE_FIELD{FieldId::RETURN_CODE, FieldCoding::BYTE};
inline constexpr FieldShape AUTH_CODE_FIELD{FieldId::AUTH_CODE, FieldCoding::STRING};

// Push data and close.
inline constexpr FieldShape PUSH_DATA_FIELD{FieldId::PUSH_DATA, FieldCoding::RAW};
inline constexpr FieldShape CLOSE_CODE_FIELD{FieldId::CLOSE_CODE, FieldCoding::BYTE};

// Save data.
inline constexpr FieldShape SAVE_FLAGS_FIELD{FieldId::SAVE_FLAGS, FieldCoding::BYTE};
inline constexpr FieldShape MESSAGE_NUMBER_FIELD{FieldId::MESSAGE_NUMBER, FieldCoding::UINT16};
inline constexpr FieldShape DATA_TYPE_FIELD{FieldId::DATA_TYPE, FieldCoding::BYTE};
inline constexpr FieldShape JSON_TEXT_FIELD{FieldId::JSON_TEXT, FieldCoding::STRING};
inline constexpr FieldShape DESCRIPTION_FIELD{FieldId::DESCRIPTION, FieldCoding::STRING};
inline constexpr FieldShape DATA_LENGTH_FIELD{FieldId::DATA_LENGTH, FieldCoding::UINT32};
inline constexpr FieldShape BINARY_DATA_FIELD{FieldId::BINARY_DATA, FieldCoding::RAW};
inline constexpr FieldShape TEXT_LENGTH_FIELD{FieldId::TEXT_LENGTH, FieldCoding::UINT16};
inline constexpr FieldShape CUSTOM_BYTES_FIELD{FieldId::CUSTOM_BYTES, FieldCoding::RAW};
inline constexpr FieldShape TEXT_FIELD{FieldId::TEXT, FieldCoding::RAW};
constexpr uint32_t CUSTOM_BYTE_COUNT = 2;  // the bytes a delimited text begins with
inline constexpr FieldShape DEFAULT_TIME_FIELD{FieldId::DEFAULT_TIME, FieldCoding::TIME};
inline constexpr FieldShape POINT_COUNT_FIELD{FieldId::POINT_COUNT, FieldCoding::UINT16};
inline constexpr FieldShape STREAM_FIELD{FieldId::STREAM, FieldCoding::UINT16};
inline constexpr FieldShape FLOAT_VALUE_FIELD{FieldId::FLOAT_VALUE, FieldCoding::FLOAT};

// Save-data response.
inline constexpr FieldShape ACK_FLAGS_FIELD{FieldId::ACK_FLAGS, FieldCoding::BYTE};
inline constexpr FieldShape ACK_NUMBER_FIELD{FieldId::ACK_NUMBER, FieldCoding::UINT16};
inline constexpr FieldShape ACK_RESULT_FIELD{FieldId::ACK_RESULT, FieldCoding::BYTE};

// Command request and response.
inline constexpr FieldShape COMMAND_ID_FIELD{FieldId::COMMAND_ID, FieldCoding::STRING};
inline constexpr FieldShape BODY_LENGTH_FIELD{FieldId::BODY_LENGTH, FieldCoding::UINT32};
inline constexpr FieldShape BODY_FIELD{FieldId::BODY, FieldCoding::RAW};

}  // namespace jrv
