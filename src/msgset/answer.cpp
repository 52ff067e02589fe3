// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/answer.h"

#include "client/sent_packet.h"
#include "codec/field_past_refusal.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"

namespace jrv {

namespace {

struct Reply {
    uint8_t request, reply;
};
// Indexed by the reply kind.
constexpr Reply REPLIES[REPLY_KIND_COUNT] = {
    {MSG_CONNECT, MSG_CONNECT_RESP}, {MSG_SAVE_DATA, MSG_SAVE_DATA_RESP}, {MSG_PING, MSG_PING_RESP}};

}  // namespace

int RequestKind(uint8_t requestType) {
    for (int kind = 0; kind < REPLY_KIND_COUNT; ++kind)
        if (REPLIES[kind].request == requestType) return kind;
    return NO_REPLY_KIND;
}

int ReplyKind(uint8_t replyType) {
    for (int kind = 0; kind < REPLY_KIND_COUNT; ++kind)
        if (REPLIES[kind].reply == replyType) return kind;
    return NO_REPLY_KIND;
}

bool RepliesToAnother(uint8_t sentType, std::span<const uint8_t> answer) {
    if (answer.empty()) return false;
    const int kind = ReplyKind(answer[0]);
    return kind != NO_REPLY_KIND && kind != RequestKind(sentType);
}

// Both read as leniently as a sequence needs: a return code outside the table
// and a connect with another protocol name, version or flags still give theirs.
int AnswerReturnCode(std::span<const uint8_t> packet) {
    PacketRecord record;
    ReadPacket(packet, record);
    uint32_t code = 0;
    switch (record.messageType) {
        case MSG_CONNECT_RESP:
            return ReadFieldPastRefusal(record, CONNECT_RESPONSE_FIELDS, FieldId::RETURN_CODE, code)
                       ? static_cast<int>(code)
                       : NO_RETURN_CODE;
        case MSG_SAVE_DATA_RESP:
            return ReadFieldPastRefusal(record, SAVE_RESPONSE_FIELDS, FieldId::ACK_RESULT, code) ? static_cast<int>(code)
                                                                                                 : NO_RETURN_CODE;
        // A ping response has no code field, so its type alone counts as success.
        case MSG_PING_RESP: return 0;
        default: return NO_RETURN_CODE;
    }
}

AnswerSort SortAnswer(std::span<const uint8_t> answer) {
    if (answer.empty()) return AnswerSort::ANSWERED;
    if (answer[0] == MSG_CLOSE) return AnswerSort::CLOSE_NOTICE;
    // Only the two responses with a code need reading.
    if (answer[0] != MSG_CONNECT_RESP && answer[0] != MSG_SAVE_DATA_RESP) return AnswerSort::ANSWERED;
    return AnswerReturnCode(answer) > 0 ? AnswerSort::REFUSED : AnswerSort::ANSWERED;
}

bool ConnectKeepAlive(std::span<const uint8_t> packet, uint16_t& keepAlive) {
    const std::optional<uint16_t> read = ReadSentFacts(packet).keepAlive;
    if (read) keepAlive = *read;
    return read.has_value();
}

}  // namespace jrv
