// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/expected_answers.h"

#include <algorithm>

#include "codec/field_past_refusal.h"
#include "codec/field_readers.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"

namespace jrv {

// Flags and code are taken as they are, also outside their tables.
bool IsConnectRefusal(std::span<const uint8_t> packet) {
    constexpr uint32_t BODY = FixedBytes(CONNECT_RESPONSE_FIELDS);  // no authorization code
    PacketRecord record;
    ReadPacket(packet, record);
    uint32_t code = 0;
    return record.messageType == MSG_CONNECT_RESP && record.remainingLength == BODY &&
           packet.size() == TYPE_FIELD.Width() + RemainingLengthWidth(BODY) + BODY &&
           ReadFieldPastRefusal(record, CONNECT_RESPONSE_FIELDS, FieldId::RETURN_CODE, code) && code != 0;
}

bool CheckAnswer(ExpectedAnswers& expected, std::span<const uint8_t> packet) {
    if (expected.differed) return false;
    if (expected.matched == expected.packets.size()) return true;
    const std::vector<uint8_t>& wanted = expected.packets[expected.matched];
    if (std::equal(wanted.begin(), wanted.end(), packet.begin(), packet.end())) {
        ++expected.matched;
        return true;
    }
    expected.differed = true;
    expected.report = "answer " + std::to_string(expected.matched + 1) + " differs\nexpected: " +
                      BytesToHexText(wanted) + "\nreceived: " + BytesToHexText(packet);
    return false;
}

bool AllAnswersMatched(ExpectedAnswers& expected) {
    if (expected.differed) return false;
    if (expected.matched == expected.packets.size()) return true;
    expected.report = "answer " + std::to_string(expected.matched + 1) + " is missing\nexpected: " +
                      BytesToHexText(expected.packets[expected.matched]) + "\nreceived: nothing";
    return false;
}

}  // namespace jrv
