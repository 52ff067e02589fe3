// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The fleet's byte matcher on any packet, against a reading of the same bytes
// with the codec's field readers: each answer kind, its number and whether it
// is the right answer agree.
#include <span>

#include "fleet/answer.h"
#include "codec/field_readers.h"
#include "codec/message_catalogue.h"
#include "codec/packet_buffer.h"
#include "fuzz_check.h"

// Reads the packet a second time with the codec's readers and aborts when MatchFleetAnswer
// disagrees. The type byte and length are read first, and each case then continues from the same
// view, so its reads must follow wire order. Except for a connect response, the type byte alone
// settles the expected kind; framing and contents only decide the number and whether the answer is
// right.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    const jrv::FleetAnswer answer = jrv::MatchFleetAnswer(packet);

    jrv::PacketBuffer view = jrv::MakePacketView(packet);
    uint8_t type = 0, flags = 0, code = 0;
    uint32_t remaining = 0;
    uint16_t number = 0;
    const bool typed = jrv::ReadByte(view, type) == 0;
    const bool lengthRead = typed && jrv::ReadRemainingLength(view, remaining) == 0;
    // Used only after a successful length read, since exact tests lengthRead first. With a
    // one-byte length of 2, readPos is 2, so this is 1 and two more bytes must follow.
    const size_t lengthBytes = view.readPos - 1;
    // Exactly the frame the length announces, with a one-byte length field.
    const bool exact = lengthRead && lengthBytes == 1 && jrv::RemainingBytes(view) == remaining;

    // An empty packet stops here, before the switch could take the initial 0 for a type that was
    // read.
    if (!typed) {
        FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::OTHER);
        return 0;
    }
    switch (type) {
        case jrv::MSG_CONNECT_RESP: {
            // The && order matters: each read moves the view on, so flags must come before code.
            const bool accepted = exact && remaining == 2 && jrv::ReadByte(view, flags) == 0 && flags == 0 &&
                                  jrv::ReadByte(view, code) == 0 && code == 0;
            FUZZ_CHECK((answer.kind == jrv::FleetAnswerKind::CONNECT_ACCEPTED) == accepted);
            FUZZ_CHECK(answer.kind == (accepted ? jrv::FleetAnswerKind::CONNECT_ACCEPTED : jrv::FleetAnswerKind::OTHER));
            break;
        }
        case jrv::MSG_PING_RESP:
            // A ping response with surplus bytes keeps its kind but is not right.
            FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::PING_ANSWER);
            FUZZ_CHECK(answer.right == (exact && remaining == 0));
            break;
        case jrv::MSG_SAVE_DATA_RESP: {
            FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::SAVE_ACK);
            // Flags, number and code take 1 + 2 + 1 = 4 bytes. A nonzero code still leaves the
            // answer numbered, just not right.
            const bool numbered = exact && remaining == 4 && jrv::ReadByte(view, flags) == 0 &&
                                  flags == jrv::SAVE_ACK_FLAG && jrv::ReadUint16(view, number) == 0 &&
                                  jrv::ReadByte(view, code) == 0;
            FUZZ_CHECK(answer.numbered == numbered);
            if (numbered) FUZZ_CHECK(answer.number == number && answer.right == (code == 0));
            else FUZZ_CHECK(!answer.right);
            break;
        }
        case jrv::MSG_CLOSE: FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::CLOSE); break;
        case jrv::MSG_CMD_REQ: FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::COMMAND); break;
        default: FUZZ_CHECK(answer.kind == jrv::FleetAnswerKind::OTHER); break;
    }
    return 0;
}
