// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/connect_recognition.h"

#include "codec/message_catalogue.h"

namespace jrv {

bool StartsWithConnectRequest(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != MSG_CONNECT) return false;
    // The remaining length: 7-bit groups, at most four.
    size_t at = 1;
    while (at < bytes.size() && at <= 4 && (bytes[at] & 0x80) != 0) ++at;
    if (at > 4) return false;
    ++at;
    const size_t nameSize = PROTOCOL_NAME.size();
    if (bytes.size() < at + 2 + nameSize) return false;
    if (bytes[at] != 0 || bytes[at + 1] != nameSize) return false;
    for (size_t i = 0; i < nameSize; ++i) {
        if (bytes[at + 2 + i] != static_cast<uint8_t>(PROTOCOL_NAME[i])) return false;
    }
    return true;
}

}  // namespace jrv
