/*
 * Holds the received packets against the answers listed in advance, in order. The count of matches
 * is also the index of the next answer wanted, and the first difference is final: both checks
 * return false from then on, with its report kept.
 */
#include "cli/send_answers.h"

#include <algorithm>

#include "codec/hex_text.h"
#include "codec/message_catalogue.h"

namespace jrv {

// Four bytes: the type, a length of 2, then a last byte that is not zero.
bool IsConnectRefusal(std::span<const uint8_t> packet) {
    return packet.size() == 4 && packet[0] == MSG_CONNECT_RESP && packet[1] == 2 && packet[3] != 0;
}

bool CheckAnswer(ExpectedAnswers& expected, std::span<const uint8_t> packet) {
    if (expected.differed) return false;
    // Packets beyond the last expected answer are accepted unchecked.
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
    // With two matched, the report names answer 3.
    expected.report = "answer " + std::to_string(expected.matched + 1) + " is missing\nexpected: " +
                      BytesToHexText(expected.packets[expected.matched]) + "\nreceived: nothing";
    return false;
}

}  // namespace jrv
