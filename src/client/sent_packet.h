// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A packet the client sent, as it tells its owner: the bytes that went to the
// socket, the caller's text of them and what the client read of them, so that
// no owner reads the packet or its text again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/shared_bytes.h"

namespace jrv {

// What the sent packet says about the device. Read once, on the client's thread.
struct SentFacts {
    // A first-method connect request's device ID as wire bytes (into the packet);
    // empty for any other packet.
    std::span<const uint8_t> connectDeviceId;
    // A connect request's keep-alive seconds, read past a field the record refuses
    // (another protocol name, say); empty for any other packet.
    std::optional<uint16_t> keepAlive;
};

SentFacts ReadSentFacts(std::span<const uint8_t> packet);

struct SentPacket {
    SharedBytes bytes;     // exactly those that went to the socket
    std::string hexText;   // as the caller gave it (the box's text as typed): never read here
    std::chrono::system_clock::time_point sentAt;  // when the last byte went
    SentFacts facts;       // its spans point into bytes
};

}  // namespace jrv
