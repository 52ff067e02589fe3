// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Packet bytes that several holders share, read only: a log entry hands a
// 16 MiB packet on by a handle, never by a copy. Whatever owns the bytes
// (a vector, a packet buffer) is kept alive by the handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "codec/packet_buffer.h"

namespace jrv {

class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the vector's bytes over without a copy.
    SharedBytes(std::vector<uint8_t> bytes);  // NOLINT(google-explicit-constructor): a vector is a packet too
    SharedBytes(std::initializer_list<uint8_t> bytes) : SharedBytes(std::vector<uint8_t>(bytes)) {}
    // bytes live as long as owner does.
    SharedBytes(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes)
        : data_(std::move(owner), bytes.data()), size_(bytes.size()) {}
    static SharedBytes CopyOf(std::span<const uint8_t> bytes);

    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t front() const { return *data(); }
    uint8_t operator[](size_t index) const { return data()[index]; }
    std::span<const uint8_t> Span() const { return {data(), size_}; }
    // count bytes from offset (both within these), sharing their owner.
    SharedBytes Sub(size_t offset, size_t count) const {
        SharedBytes part;
        if (count == 0) return part;
        part.data_ = std::shared_ptr<const uint8_t>(data_, data() + offset);
        part.size_ = count;
        return part;
    }
    operator std::span<const uint8_t>() const { return Span(); }  // NOLINT(google-explicit-constructor)
    void clear() { *this = {}; }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b) { return Equal(a.Span(), b.Span()); }
    friend bool operator==(const SharedBytes& a, const std::vector<uint8_t>& b) { return Equal(a.Span(), b); }

private:
    static bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b);

    std::shared_ptr<const uint8_t> data_;
    size_t size_ = 0;
};

// The packet's bytes, the packet kept for as long as they are held.
SharedBytes SharedBytesOf(PacketPtr packet);

}  // namespace jrv
