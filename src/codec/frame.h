// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Cutting a TCP byte stream into packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace jrv {

constexpr int FRAME_INCOMPLETE = 0;
constexpr int FRAME_MALFORMED = -1;

// CheckFrame's reading of any remaining-length field; the inline CheckFrame
// leaves to it every field longer than one byte.
int CheckLongFrame(std::span<const uint8_t> bytes);

// Classifies the bytes received so far and not yet consumed: FRAME_INCOMPLETE,
// FRAME_MALFORMED (a remaining-length field longer than four bytes), or the
// length of the first whole packet. The type byte is not examined. Inline for
// the usual one-byte length: receivers frame thousands of small packets per read.
inline int CheckFrame(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[1] >= 0x80) return CheckLongFrame(bytes);
    const size_t total = size_t{2} + bytes[1];
    return total <= bytes.size() ? static_cast<int>(total) : FRAME_INCOMPLETE;
}

}  // namespace jrv
