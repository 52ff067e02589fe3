// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// HandleIndex: a map from connection handles to values held elsewhere, looked
// up on the path of every packet. Open addressing in one array (linear
// probing, at most three quarters full, erasing by shifting back), so a
// lookup reads one slot where a node-based map reads a bucket and a node.
// Handles spread evenly over it (see Home), so its runs stay short that full,
// and an idle device costs fewer empty slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/socket_types.h"

namespace jrv {

template <typename Value>
class HandleIndex {
public:
    // The value of the handle, or null; valid until the index next changes.
    Value* Find(SocketHandle handle) {
        if (count_ == 0) return nullptr;
        for (size_t at = Home(handle);; at = Next(at)) {
            Slot& slot = slots_[at];
            if (slot.handle == handle) return &slot.value;
            if (slot.handle == NO_SOCKET) return nullptr;
        }
    }

    // Adds the handle or replaces its value. NO_SOCKET is never a key.
    void Put(SocketHandle handle, Value value) {
        if (handle == NO_SOCKET) return;
        if (Value* found = Find(handle)) {
            *found = std::move(value);
            return;
        }
        if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
        Place(handle, std::move(value));
        ++count_;
    }

    // False when the handle was not there.
    bool Erase(SocketHandle handle) {
        if (count_ == 0 || handle == NO_SOCKET) return false;
        size_t hole = Home(handle);
        while (slots_[hole].handle != handle) {
            if (slots_[hole].handle == NO_SOCKET) return false;
            hole = Next(hole);
        }
        // Each later slot of the run whose home is not between the hole and
        // it moves into the hole, so every key stays reachable from its home.
        for (size_t at = Next(hole); slots_[at].handle != NO_SOCKET; at = Next(at)) {
            if (Distance(Home(slots_[at].handle), at) >= Distance(hole, at)) {
                slots_[hole] = std::move(slots_[at]);
                hole = at;
            }
        }
        slots_[hole] = Slot{};
        --count_;
        return true;
    }

    void Clear() {
        slots_.clear();
        count_ = 0;
    }
    // Calls call(handle, value) for each, in no particular order; call changes no key.
    template <typename Call>
    void ForEach(Call call) {
        for (Slot& slot : slots_) {
            if (slot.handle != NO_SOCKET) call(slot.handle, slot.value);
        }
    }
    size_t Size() const { return count_; }

private:
    struct Slot {
        SocketHandle handle = NO_SOCKET;
        Value value{};
    };

    // Handles are handed out in sequence and shared out among the network
    // threads: multiplied, they spread over the whole table.
    size_t Home(SocketHandle handle) const {
        return static_cast<size_t>((handle * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
    }
    size_t Next(size_t at) const { return (at + 1) & (slots_.size() - 1); }
    size_t Distance(size_t from, size_t to) const { return (to - from) & (slots_.size() - 1); }

    void Place(SocketHandle handle, Value value) {
        size_t at = Home(handle);
        while (slots_[at].handle != NO_SOCKET) at = Next(at);
        slots_[at].handle = handle;
        slots_[at].value = std::move(value);
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        bits_ = old.empty() ? MIN_BITS : bits_ + 1;
        slots_.resize(size_t{1} << bits_);
        for (Slot& slot : old) {
            if (slot.handle != NO_SOCKET) Place(slot.handle, std::move(slot.value));
        }
    }

    static constexpr unsigned MIN_BITS = 4;
    std::vector<Slot> slots_;  // empty, or a power of two in size
    unsigned bits_ = 0;
    size_t count_ = 0;
};

}  // namespace jrv
