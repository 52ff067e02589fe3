// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Result codes of the device-side analysis: each names the step that failed.
// A JSON text rejected by its form's validator gives the validator's own code.
#pragma once

#include <cstdint>

#include "codec/packet_record.h"

namespace jrv {

constexpr uint8_t RESULT_SUCCESS = 0;
// A fault in a message the device-side analysis does not accept (only the full
// analysis reaches those messages, and it reports no code).
constexpr uint8_t RESULT_CLOUD_MESSAGE_FAULT = 1;
constexpr uint8_t RESULT_TYPE_MISSING = 3;
constexpr uint8_t RESULT_TYPE_WRONG = 4;
constexpr uint8_t RESULT_LENGTH_OR_LEFTOVER = 5;  // remaining length missing or too long, or surplus bytes

constexpr uint8_t CONNECT_RESULT_PROTOCOL_NAME = 20;
constexpr uint8_t CONNECT_RESULT_VERSION = 21;
constexpr uint8_t CONNECT_RESULT_FLAGS = 22;
constexpr uint8_t CONNECT_RESULT_KEEP_ALIVE = 24;
constexpr uint8_t CONNECT_RESULT_DEVICE_ID = 25;  // first method: device ID; second: 设备ID高位和低位
constexpr uint8_t CONNECT_RESULT_USER_ID = 26;
constexpr uint8_t CONNECT_RESULT_API_KEY = 27;
constexpr uint8_t CONNECT_RESULT_AUTH_INFO = 35;

constexpr uint8_t PUSH_RESULT_DEVICE_ID = 50;
constexpr uint8_t PUSH_RESULT_DATA = 51;  // also a remaining length too small for the device ID

constexpr uint8_t SAVE_RESULT_FLAGS = 61;  // flag byte or message number missing
constexpr uint8_t SAVE_RESULT_DEVICE_ID = 62;
constexpr uint8_t SAVE_RESULT_DATA_TYPE = 63;
constexpr uint8_t SAVE_RESULT_JSON_TEXT = 65;
constexpr uint8_t SAVE_RESULT_DESCRIPTION = 70;
constexpr uint8_t SAVE_RESULT_DATA_LENGTH = 72;
constexpr uint8_t SAVE_RESULT_BINARY_DATA = 73;

// The delimited-string steps of data types 5 and 6.
struct DelimitedResultCodes {
    uint8_t length;  // the 16-bit text length missing
    uint8_t custom;  // length below 2, or the two custom bytes missing
    uint8_t text;    // the text shorter than its length
};
constexpr DelimitedResultCodes SAVE_TYPE5_RESULTS{79, 80, 79};
constexpr DelimitedResultCodes SAVE_TYPE6_RESULTS{84, 83, 83};
constexpr uint8_t SAVE_TYPE6_RESULT_TIME = 78;
constexpr uint8_t SAVE_TYPE7_RESULT_TIME = 86;
constexpr uint8_t SAVE_TYPE7_RESULT_POINTS = 85;  // point count, a stream number or a value missing

constexpr uint8_t COMMAND_RESULT_ID = 101;
constexpr uint8_t COMMAND_RESULT_BODY = 102;  // body length or body missing

// The result code of where reading the record stopped (a JSON text's
// validation, which the record does not hold, comes on top of it).
uint8_t StopResultCode(const PacketRecord& record);

}  // namespace jrv
