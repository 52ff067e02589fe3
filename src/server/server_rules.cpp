// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/server_rules.h"

#include <array>

#include "analyser/result_codes.h"
#include "codec/message_catalogue.h"
#include "server/server_texts.h"

namespace jrv {

namespace {

using enum ResultMatch;
using enum ShownDeviceId;
using enum LogTail;
using enum Answer;
using enum CloseWith;

constexpr std::array<MessageRule, 10> MESSAGE_RULES = {{
    {false, MSG_CONNECT, ZERO, "与服务器连接请求成功", CONNECT_FIELD, HEX_TEXT, ACCEPT_CONNECT, KEEP_OPEN},
    {false, MSG_CONNECT, NONZERO, "与服务器连接请求失败", RECORD, ANALYSIS, REFUSE_CONNECT, RESULT_CODE},
    {false, ANY_MESSAGE_TYPE, ANY, "还没有建立连接请求,不能进行其他消息类型操作", CONNECT_FIELD, ANALYSIS,
     NO_ANSWER, MESSAGE_TYPE_REASON},
    {true, MSG_CONNECT, ANY, REPEATED_CONNECT_TEXT, RECORD, ANALYSIS, REFUSE_CONNECT, KEEP_OPEN},
    {true, ANY_MESSAGE_TYPE, NONZERO, "接收数据发生错误", RECORD, ANALYSIS, NO_ANSWER, RESULT_CODE},
    {true, MSG_PUSH_DATA, ZERO, "成功接收转发数据", RECORD, HEX_TEXT, NO_ANSWER, KEEP_OPEN},
    {true, MSG_PING, ZERO, "成功接收PING数据", RECORD, HEX_TEXT, PING, KEEP_OPEN},
    {true, MSG_SAVE_DATA, ZERO, "成功接收存储数据", RECORD, HEX_TEXT, SAVE_DATA, KEEP_OPEN},
    {true, MSG_CMD_RESP, ZERO, "成功接收命令响应数据", RECORD, HEX_TEXT, NO_ANSWER, KEEP_OPEN},
    // The analysis passes only the five device types, so this one is a safety net.
    {true, ANY_MESSAGE_TYPE, ANY, "接收数据发生错误", RECORD, ANALYSIS, NO_ANSWER, RESULT_CODE},
}};

struct CodeMapping {
    uint8_t from;
    uint8_t to;
};

// Result codes the table below names that no analysis of a connect request
// gives: no analysis produces 39 or 55 at all, and 63 is a save-data code.
constexpr uint8_t UNPRODUCED_RESULT_39 = 39;
constexpr uint8_t UNPRODUCED_RESULT_55 = 55;

// Analysis result code to connect return code; any other code gives 5. The
// rows for 39 and 55 never fire, since no analysis result is 39 or 55; nor does
// the row for 63, which only the save-data analysis gives, while the table is
// used for connect requests only. They stay, so the table reads as it is meant.
constexpr std::array<CodeMapping, 4> CONNECT_RETURN_CODES = {{
    {CONNECT_RESULT_KEEP_ALIVE, CONNECT_RETURN_SERVER_FAILURE},
    {UNPRODUCED_RESULT_39, CONNECT_RETURN_USER_ID_REFUSED},
    {UNPRODUCED_RESULT_55, CONNECT_RETURN_PROTOCOL_ERROR},
    {SAVE_RESULT_DATA_TYPE, CONNECT_RETURN_DEVICE_ID_REFUSED},
}};
constexpr uint8_t DEFAULT_CONNECT_RETURN_CODE = CONNECT_RETURN_UNAUTHORISED;

// Message type to close reason before the connect request; any other type gives 4.
constexpr uint8_t CLOSE_DATA_BEFORE_CONNECT = 51;  // push data or a command request
constexpr uint8_t CLOSE_SAVE_BEFORE_CONNECT = 60;
constexpr uint8_t CLOSE_PING_BEFORE_CONNECT = 110;
constexpr std::array<CodeMapping, 4> CLOSE_REASONS_BEFORE_CONNECT = {{
    {MSG_PUSH_DATA, CLOSE_DATA_BEFORE_CONNECT},
    {MSG_SAVE_DATA, CLOSE_SAVE_BEFORE_CONNECT},
    {MSG_CMD_REQ, CLOSE_DATA_BEFORE_CONNECT},
    {MSG_PING, CLOSE_PING_BEFORE_CONNECT},
}};
constexpr uint8_t DEFAULT_CLOSE_REASON = 4;

template <size_t N>
uint8_t MapCode(const std::array<CodeMapping, N>& table, uint8_t from, uint8_t otherwise) {
    for (const auto& mapping : table) {
        if (mapping.from == from) return mapping.to;
    }
    return otherwise;
}

bool Matches(const MessageRule& rule, bool connected, uint8_t messageType, uint8_t resultCode) {
    if (rule.connected != connected) return false;
    if (rule.messageType != ANY_MESSAGE_TYPE && rule.messageType != messageType) return false;
    switch (rule.result) {
        case ZERO: return resultCode == RESULT_SUCCESS;
        case NONZERO: return resultCode != RESULT_SUCCESS;
        case ANY: return true;
    }
    return false;
}

}  // namespace

const MessageRule& FindMessageRule(bool connected, uint8_t messageType, uint8_t resultCode) {
    for (const auto& rule : MESSAGE_RULES) {
        if (Matches(rule, connected, messageType, resultCode)) return rule;
    }
    return MESSAGE_RULES.back();
}

uint8_t ConnectReturnCodeFor(uint8_t resultCode) {
    return MapCode(CONNECT_RETURN_CODES, resultCode, DEFAULT_CONNECT_RETURN_CODE);
}

uint8_t CloseReasonBeforeConnect(uint8_t messageType) {
    return MapCode(CLOSE_REASONS_BEFORE_CONNECT, messageType, DEFAULT_CLOSE_REASON);
}

uint8_t CloseReasonFor(const MessageRule& rule, uint8_t messageType, uint8_t resultCode) {
    switch (rule.close) {
        case KEEP_OPEN: return 0;
        case RESULT_CODE: return resultCode;
        case MESSAGE_TYPE_REASON: return CloseReasonBeforeConnect(messageType);
    }
    return 0;
}

}  // namespace jrv
