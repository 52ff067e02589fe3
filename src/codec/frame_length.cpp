// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/frame_length.h"

#include "codec/field_readers.h"
#include "codec/frame.h"

namespace jrv {

// Adds up the length groups and returns the total as soon as the last one is seen, whether or not
// the body has arrived.
int64_t AnnouncedFrameLength(std::span<const uint8_t> bytes) {
    uint64_t remaining = 0;
    uint64_t multiplier = 1;
    for (size_t i = 1; i < bytes.size(); ++i) {
        if (i > MAX_REMAINING_LENGTH_BYTES) return FRAME_MALFORMED;
        remaining += (bytes[i] & 0x7Fu) * multiplier;
        multiplier *= 128;
        if ((bytes[i] & 0x80) == 0) return static_cast<int64_t>(remaining + i + 1);
    }
    // Every length byte so far was continued; four of them already rule out a valid field.
    return bytes.size() > MAX_REMAINING_LENGTH_BYTES ? FRAME_MALFORMED : 0;
}

}  // namespace jrv
