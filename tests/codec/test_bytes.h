// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Byte vectors written the way packets are read in hex dumps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "codec/packet_buffer.h"

namespace jrv {
namespace test {
using Bytes = std::vector<uint8_t>;
}  // namespace test

// Found by ordinary lookup from test code inside namespace jrv.

// Appends the bytes of a text (no terminator) to a byte vector.
inline test::Bytes operator+(test::Bytes bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

inline test::Bytes operator+(test::Bytes bytes, const test::Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

namespace test {
inline Bytes ToBytes(const PacketBuffer& packet) { return Bytes(packet.data, packet.data + packet.writePos); }
}  // namespace test

}  // namespace jrv
