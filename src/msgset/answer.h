// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a received packet says as an answer to a device's message.
#pragma once

#include <cstdint>
#include <span>

#include "codec/message_catalogue.h"

namespace jrv {

constexpr int NO_RETURN_CODE = -1;

// A command request is the cloud's own initiative; every other packet answers.
// Inline: the traffic watch asks it of every received packet.
inline bool IsAnswer(std::span<const uint8_t> packet) { return !packet.empty() && packet[0] != MSG_CMD_REQ; }

// What an answer tells of the request it answers: a close notice and a refusal
// (a connect or save-data response with a code above 0) are answers that did
// not answer, which counts and marks keep apart from the rest.
enum class AnswerSort { ANSWERED, CLOSE_NOTICE, REFUSED };
AnswerSort SortAnswer(std::span<const uint8_t> answer);

// The requests a device sends that get a reply of their own, as indexes
// (connect, save data, ping); NO_REPLY_KIND for any other type.
constexpr int NO_REPLY_KIND = -1;
constexpr int REPLY_KIND_COUNT = 3;
int RequestKind(uint8_t requestType);
// The kind of request a packet of this type replies to; NO_REPLY_KIND for a packet that replies to none.
int ReplyKind(uint8_t replyType);

// True for the reply to another kind of request than the one sent (sentType):
// a ping response while a save data waits, say, which an auto-ping asked for.
bool RepliesToAnother(uint8_t sentType, std::span<const uint8_t> answer);

// The connect response's return code, the save-data acknowledgement's result,
// 0 for a ping response; NO_RETURN_CODE for any other packet or one cut short.
int AnswerReturnCode(std::span<const uint8_t> packet);

// The keep-alive seconds of a connect request; false for any other packet.
bool ConnectKeepAlive(std::span<const uint8_t> packet, uint16_t& keepAlive);

}  // namespace jrv
