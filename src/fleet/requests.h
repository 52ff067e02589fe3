// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A device's requests waiting for their answers, oldest first: a ring whose
// first two slots live in the device itself (a device sending back to back has
// one or two waiting, and their slots share its cache lines), growing by
// doubling onto the heap and never shrinking, so a steady run allocates nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jrv {

enum class FleetRequestKind : uint8_t { PING, SAVE };

struct FleetRequest {
    FleetRequestKind kind;
    uint16_t number;  // save data only
    std::chrono::steady_clock::time_point sent;
};

class CFleetRequests {
public:
    CFleetRequests() = default;
    CFleetRequests(const CFleetRequests&) = delete;
    CFleetRequests& operator=(const CFleetRequests&) = delete;

    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    // 0 is the oldest.
    const FleetRequest& At(size_t index) const { return Slots()[(first_ + index) & (capacity_ - 1)]; }
    const FleetRequest& Front() const { return At(0); }

    void Push(const FleetRequest& request) {
        if (count_ == capacity_) Grow();
        Slots()[(first_ + count_) & (capacity_ - 1)] = request;
        ++count_;
    }
    // Drops the oldest `count` requests.
    void PopFront(size_t count = 1) {
        first_ = static_cast<uint32_t>((first_ + count) & (capacity_ - 1));
        count_ -= static_cast<uint32_t>(count);
    }
    void Clear() { first_ = count_ = 0; }

private:
    static constexpr uint32_t NEAR = 2;
    // The capacity tells where the slots are, so a request reads no further.
    const FleetRequest* Slots() const { return capacity_ == NEAR ? near_.data() : larger_.data(); }
    FleetRequest* Slots() { return capacity_ == NEAR ? near_.data() : larger_.data(); }

    void Grow() {
        std::vector<FleetRequest> larger(2 * size_t{capacity_});
        for (size_t i = 0; i < count_; ++i) larger[i] = At(i);
        larger_.swap(larger);
        capacity_ = static_cast<uint32_t>(larger_.size());
        first_ = 0;
    }

    uint32_t capacity_ = NEAR;  // a power of two
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    std::array<FleetRequest, NEAR> near_{};
    std::vector<FleetRequest> larger_;  // once more are waiting than near_ holds
};

}  // namespace jrv
