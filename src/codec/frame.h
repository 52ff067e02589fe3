// Cutting a TCP byte stream into packets.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

constexpr int FRAME_INCOMPLETE = 0;
constexpr int FRAME_MALFORMED = -1;

// Classifies the bytes received so far and not yet consumed: FRAME_INCOMPLETE,
// FRAME_MALFORMED (a remaining-length field longer than four bytes), or the
// length of the first whole packet. The type byte is not examined.
int CheckFrame(std::span<const uint8_t> bytes);

}  // namespace jrv
