// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a device's pending bytes announce: the size of the packet they start.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

// The whole size (type byte, length field and body) the first packet of the
// bytes announces; 0 while its length field is incomplete or malformed.
uint64_t AnnouncedPacketSize(std::span<const uint8_t> bytes);

}  // namespace jrv
