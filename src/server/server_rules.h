// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server's tables: how a received packet is handled (by the device's
// connected flag, the message type and the analysis result code), the connect
// return code for a refused request, and the close reason for a message that
// comes before the connect request.
#pragma once

#include <cstdint>
#include <string_view>

namespace jrv {

enum class ResultMatch { ZERO, NONZERO, ANY };
enum class ShownDeviceId { CONNECT_FIELD, RECORD };  // which ID the log line names
enum class LogTail { HEX_TEXT, ANALYSIS };
enum class Answer { ACCEPT_CONNECT, REFUSE_CONNECT, PING, SAVE_DATA, NO_ANSWER };
enum class CloseWith { KEEP_OPEN, RESULT_CODE, MESSAGE_TYPE_REASON };

constexpr int ANY_MESSAGE_TYPE = -1;

struct MessageRule {
    bool connected;
    int messageType;  // or ANY_MESSAGE_TYPE
    ResultMatch result;
    std::string_view what;  // the log line's text after " -- "
    ShownDeviceId shownId;
    LogTail tail;
    Answer answer;
    CloseWith close;
};

// The first rule that matches; every combination matches one.
const MessageRule& FindMessageRule(bool connected, uint8_t messageType, uint8_t resultCode);

uint8_t ConnectReturnCodeFor(uint8_t resultCode);
uint8_t CloseReasonBeforeConnect(uint8_t messageType);
// The reason the rule closes the device with once the packet is answered; 0 keeps it open.
uint8_t CloseReasonFor(const MessageRule& rule, uint8_t messageType, uint8_t resultCode);

}  // namespace jrv
