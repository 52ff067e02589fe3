// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/frame.h"

#include "codec/field_readers.h"

namespace jrv {

// Decodes the remaining length and returns the packet's size only once all of it has arrived: 0xC1
// 0x02 after the type byte means 321 + 3 = 324 bytes.
int CheckLongFrame(std::span<const uint8_t> bytes) {
    const size_t size = bytes.size();
    if (size <= 1) return FRAME_INCOMPLETE;
    uint32_t length = 0;
    uint32_t multiplier = 1;
    size_t i = 1;
    uint8_t byte = 0;
    do {
        // Tested before the size, so four continued length bytes are malformed without waiting for
        // a fifth.
        if (i > MAX_REMAINING_LENGTH_BYTES) return FRAME_MALFORMED;
        if (i > size - 1) return FRAME_INCOMPLETE;
        byte = bytes[i++];
        length += (byte & 0x7Fu) * multiplier;
        multiplier *= 128;
    } while ((byte & 0x80) != 0);
    const uint64_t total = uint64_t{length} + i;
    return total <= size ? static_cast<int>(total) : FRAME_INCOMPLETE;
}

}  // namespace jrv
