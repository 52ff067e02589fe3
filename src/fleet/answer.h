// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a packet from the server means to a fleet device, read straight from its
// bytes against the answers the server's builders make: the fleet's devices only
// ever expect a handful of fixed shapes.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

enum class FleetAnswerKind : uint8_t {
    CONNECT_ACCEPTED,  // exactly 20 02 00 00
    PING_ANSWER,       // D0 ..; right when it is exactly D0 00
    SAVE_ACK,          // 90 ..; with a number when it has the acknowledgement's shape
    CLOSE,             // 40 ..: the server ends the connection
    COMMAND,           // A0 ..: a command pushed by the server
    OTHER,             // anything else, a refused connect included
};

struct FleetAnswer {
    FleetAnswerKind kind = FleetAnswerKind::OTHER;
    bool right = false;     // the answer a sound server gives
    bool numbered = false;  // SAVE_ACK: has a message number to match
    uint16_t number = 0;
};

// packet is one whole frame (as CheckFrame cut it).
FleetAnswer MatchFleetAnswer(std::span<const uint8_t> packet);

}  // namespace jrv
