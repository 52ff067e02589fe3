// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/answer.h"

#include <algorithm>
#include <vector>

#include "codec/message_catalogue.h"
#include "codec/packet_buffer.h"
#include "codec/packet_record.h"
#include "codec/server_builders.h"

namespace jrv {
namespace {

// The answers a sound server gives, built once by the server's own builders, so
// the matcher compares bytes and no answer layout is written out here.
struct SoundAnswers {
    std::vector<uint8_t> connectAccepted;
    std::vector<uint8_t> ping;
    std::vector<uint8_t> saveAck;  // for message number 0, success
    size_t numberOffset = 0;       // the acknowledged number's two bytes in saveAck
    size_t resultOffset = 0;       // its result byte
};

std::vector<uint8_t> Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

SoundAnswers MakeSoundAnswers() {
    SoundAnswers answers;
    answers.connectAccepted = Bytes(PacketConnectResponse(CONNECT_RETURN_ACCEPTED));
    answers.ping = Bytes(PacketPingResponse());
    answers.saveAck = Bytes(PacketSaveDataResponse(0));
    PacketRecord record;
    ReadPacket(answers.saveAck, record);
    answers.numberOffset = FindRecordField(record, FieldId::ACK_NUMBER)->first;
    answers.resultOffset = FindRecordField(record, FieldId::ACK_RESULT)->first;
    return answers;
}

const SoundAnswers& Sound() {
    static const SoundAnswers answers = MakeSoundAnswers();
    return answers;
}

bool Equal(std::span<const uint8_t> packet, const std::vector<uint8_t>& expected) {
    return std::equal(packet.begin(), packet.end(), expected.begin(), expected.end());
}

// The save acknowledgement's shape: every byte as the sound one but for the
// message number and the result.
bool HasSaveAckShape(std::span<const uint8_t> packet, const SoundAnswers& sound) {
    if (packet.size() != sound.saveAck.size()) return false;
    for (size_t i = 0; i < packet.size(); ++i) {
        const bool varies = i == sound.numberOffset || i == sound.numberOffset + 1 || i == sound.resultOffset;
        if (!varies && packet[i] != sound.saveAck[i]) return false;
    }
    return true;
}

}  // namespace

FleetAnswer MatchFleetAnswer(std::span<const uint8_t> packet) {
    FleetAnswer answer;
    if (packet.empty()) return answer;
    const SoundAnswers& sound = Sound();
    switch (packet[0]) {
        case MSG_CONNECT_RESP:
            // A refused connect is OTHER: the device only ever waits for acceptance.
            if (Equal(packet, sound.connectAccepted)) {
                answer.kind = FleetAnswerKind::CONNECT_ACCEPTED;
                answer.right = true;
            }
            break;
        case MSG_PING_RESP:
            answer.kind = FleetAnswerKind::PING_ANSWER;
            answer.right = Equal(packet, sound.ping);
            break;
        case MSG_SAVE_DATA_RESP:
            answer.kind = FleetAnswerKind::SAVE_ACK;
            answer.numbered = HasSaveAckShape(packet, sound);
            if (answer.numbered) {
                answer.number = static_cast<uint16_t>(packet[sound.numberOffset] << 8 | packet[sound.numberOffset + 1]);
                answer.right = packet[sound.resultOffset] == sound.saveAck[sound.resultOffset];
            }
            break;
        case MSG_CLOSE: answer.kind = FleetAnswerKind::CLOSE; break;
        case MSG_CMD_REQ: answer.kind = FleetAnswerKind::COMMAND; break;
        default: break;
    }
    return answer;
}

}  // namespace jrv
