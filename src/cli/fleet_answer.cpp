/*
 * Sorts a packet by its first byte into a kind of answer and checks its exact form to set right.
 * An empty packet or an unlisted first byte leaves the answer as constructed.
 */
#include "cli/fleet_answer.h"

#include "codec/message_catalogue.h"

namespace jrv {

FleetAnswer MatchFleetAnswer(std::span<const uint8_t> packet) {
    FleetAnswer answer;
    if (packet.empty()) return answer;
    switch (packet[0]) {
        case MSG_CONNECT_RESP:
            // A refused connect is OTHER: the device only ever waits for acceptance.
            if (packet.size() == 4 && packet[1] == 0x02 && packet[2] == 0x00 && packet[3] == 0x00) {
                answer.kind = FleetAnswerKind::CONNECT_ACCEPTED;
                answer.right = true;
            }
            break;
        case MSG_PING_RESP:
            // The kind is set before the form is checked, so a malformed ping answer still counts
            // as one, but not as right.
            answer.kind = FleetAnswerKind::PING_ANSWER;
            answer.right = packet.size() == 2 && packet[1] == 0x00;
            break;
        case MSG_SAVE_DATA_RESP:
            // 90 04 40 NN NN CC: acknowledgement flag, message number, result code.
            answer.kind = FleetAnswerKind::SAVE_ACK;
            answer.numbered = packet.size() == 6 && packet[1] == 0x04 && packet[2] == SAVE_ACK_FLAG;
            if (answer.numbered) {
                // High byte first: 01 2C gives 300. A nonzero result code keeps the number but is
                // not right.
                answer.number = static_cast<uint16_t>(packet[3] << 8 | packet[4]);
                answer.right = packet[5] == 0;
            }
            break;
        case MSG_CLOSE: answer.kind = FleetAnswerKind::CLOSE; break;
        case MSG_CMD_REQ: answer.kind = FleetAnswerKind::COMMAND; break;
        default: break;
    }
    return answer;
}

}  // namespace jrv
