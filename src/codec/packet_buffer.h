// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The growable packet buffer every builder fills and every reader consumes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace jrv {

constexpr uint32_t INITIAL_CAPACITY = 1048576;  // 1 MiB: practically no packet ever grows
constexpr int MAX_DOUBLINGS = 32;

// A plain record. When made by NewPacketBuffer it owns `data`; a view made by
// MakePacketView borrows received bytes and is only ever read.
struct PacketBuffer {
    uint8_t* data = nullptr;
    uint32_t writePos = 0;  // valid bytes; readers treat it as the end
    uint32_t readPos = 0;   // read cursor
    uint32_t capacity = 0;  // allocated size of data
};

PacketBuffer* NewPacketBuffer();
// With room for `capacity` bytes to start with (a builder that knows its size).
PacketBuffer* NewPacketBuffer(uint32_t capacity);
void FreePacketBuffer(PacketBuffer* buffer);

// 0 when at least n bytes are free after writePos (growing by doubling if
// needed); -1 when growth gave up, leaving the buffer unchanged.
int EnsureSpace(PacketBuffer& buffer, uint32_t n);

struct PacketBufferDeleter {
    void operator()(PacketBuffer* buffer) const { FreePacketBuffer(buffer); }
};
// What the builders hand out: released with FreePacketBuffer on every path.
using PacketPtr = std::unique_ptr<PacketBuffer, PacketBufferDeleter>;

// A read-only, non-owning view over received bytes.
PacketBuffer MakePacketView(std::span<const uint8_t> bytes);

// The valid bytes of a buffer.
inline std::span<const uint8_t> PacketBytes(const PacketBuffer& buffer) {
    return {buffer.data, buffer.writePos};
}

}  // namespace jrv
