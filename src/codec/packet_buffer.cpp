// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/packet_buffer.h"

#include <cstring>
#include <new>

namespace jrv {

PacketBuffer* NewPacketBuffer() { return NewPacketBuffer(INITIAL_CAPACITY); }

PacketBuffer* NewPacketBuffer(uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    auto* buffer = new (std::nothrow) PacketBuffer;
    if (buffer == nullptr) return nullptr;
    // Left uninitialised on purpose: only the written prefix is ever read.
    buffer->data = new (std::nothrow) uint8_t[capacity];
    if (buffer->data == nullptr) {
        delete buffer;
        return nullptr;
    }
    buffer->capacity = capacity;
    return buffer;
}

void FreePacketBuffer(PacketBuffer* buffer) {
    if (buffer == nullptr) return;
    delete[] buffer->data;
    delete buffer;
}

// Needs writePos no greater than capacity, or the unsigned subtraction wraps. With capacity 8,
// writePos 6 and n 5, 2 bytes are free; one doubling to 16 leaves 10.
int EnsureSpace(PacketBuffer& buffer, uint32_t n) {
    uint64_t candidate = buffer.capacity;
    int doublings = 0;
    while (candidate - buffer.writePos < n) {
        if (++doublings > MAX_DOUBLINGS) return -1;
        candidate *= 2;
        if (candidate > UINT32_MAX || candidate == 0) return -1;
    }
    if (candidate > buffer.capacity) {
        auto* grown = new (std::nothrow) uint8_t[candidate];
        // The old block is still untouched here, so failure leaves the buffer usable.
        if (grown == nullptr) return -1;
        if (buffer.writePos > 0) std::memcpy(grown, buffer.data, buffer.writePos);
        delete[] buffer.data;
        buffer.data = grown;
        buffer.capacity = static_cast<uint32_t>(candidate);
    }
    return 0;
}

PacketBuffer MakePacketView(std::span<const uint8_t> bytes) {
    PacketBuffer view;
    // Readers never write through data; the cast only lets a view share the record.
    view.data = const_cast<uint8_t*>(bytes.data());
    // A full view has no free space. Never pass one to EnsureSpace or FreePacketBuffer: growth and
    // release delete data, which the view does not own.
    view.writePos = static_cast<uint32_t>(bytes.size());
    view.capacity = view.writePos;
    return view;
}

}  // namespace jrv
