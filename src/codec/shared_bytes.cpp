// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/shared_bytes.h"

#include <algorithm>
#include <cstring>

namespace jrv {

// Makes handles that share ownership of whatever holds the bytes: a vector moved in, a fresh copy
// or a packet buffer. Empty input gives a handle with null data and no owner.
SharedBytes::SharedBytes(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    auto owner = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    size_ = owner->size();
    // Points at the bytes but counts as a holder of the vector, which is freed with the last
    // handle.
    data_ = std::shared_ptr<const uint8_t>(owner, owner->data());
}

// One allocation for the bytes and their count of holders.
SharedBytes SharedBytes::CopyOf(std::span<const uint8_t> bytes) {
    SharedBytes copy;
    if (bytes.empty()) return copy;
    std::shared_ptr<uint8_t[]> owned = std::make_shared_for_overwrite<uint8_t[]>(bytes.size());
    uint8_t* at = owned.get();
    std::memcpy(at, bytes.data(), bytes.size());
    copy.data_ = std::shared_ptr<const uint8_t>(std::move(owned), at);
    copy.size_ = bytes.size();
    return copy;
}

SharedBytes SharedBytesOf(PacketPtr packet) {
    if (!packet) return {};
    std::shared_ptr<const PacketBuffer> owner(std::move(packet));
    // Taken while owner is still set, as the next line moves it away.
    const std::span<const uint8_t> bytes = PacketBytes(*owner);
    return SharedBytes(std::move(owner), bytes);
}

bool SharedBytes::Equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    // Different lengths compare unequal; two empty spans are equal whatever their pointers.
    return std::ranges::equal(a, b);
}

}  // namespace jrv
