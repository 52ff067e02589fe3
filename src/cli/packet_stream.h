// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// send's arguments read as a receiver reads a connection: one stream of hex
// text, cut into packets by their length fields, wherever the arguments end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jrv {

struct OutgoingPacket {
    std::vector<uint8_t> bytes;
    // The text the "> " line shows: the pieces it was given in when it is made
    // of whole ones (joined by blanks), its "0X%02X " text otherwise.
    std::string text;
};

enum class StreamCut { WHOLE, NOT_HEX, ENDS_INSIDE, MALFORMED };

struct StreamCutResult {
    StreamCut outcome = StreamCut::WHOLE;
    // ENDS_INSIDE and MALFORMED: where the packet that is not whole begins
    // (MALFORMED: its length field is longer than four bytes), of size bytes.
    size_t at = 0;
    size_t size = 0;
};

// pieces are the arguments (and lines of standard input) in order. Blanks and
// "0X" prefixes may stand anywhere, as decode reads them. Unless WHOLE,
// packets is left as it was: nothing is to be sent.
StreamCutResult CutPacketStream(const std::vector<std::string>& pieces, std::vector<OutgoingPacket>& packets);

}  // namespace jrv
