// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The length a packet announces before all of it has arrived, so a receiver can
// refuse an oversized packet early and make room for it once.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

// The longest packet a remaining-length field can announce.
constexpr uint64_t MAX_FRAME_LENGTH = 1 + 4 + 268435455;
// The longest packet a receiver takes by default (type byte, length bytes and
// remaining length): the client, the simulated server and the window alike.
constexpr uint64_t DEFAULT_MAX_PACKET = uint64_t{16} << 20;

// The whole length (type byte, length bytes and remaining length) of the packet
// at the front of bytes: 0 while its remaining-length field is incomplete,
// FRAME_MALFORMED (-1) when that field is longer than four bytes.
int64_t AnnouncedFrameLength(std::span<const uint8_t> bytes);

}  // namespace jrv
