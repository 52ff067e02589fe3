// A device's requests waiting for their answers, oldest first: a ring that
// grows by doubling and never shrinks, so a steady run allocates nothing.
#pragma once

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
    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    // 0 is the oldest.
    const FleetRequest& At(size_t index) const { return slots_[(first_ + index) & (slots_.size() - 1)]; }
    const FleetRequest& Front() const { return At(0); }

    void Push(const FleetRequest& request) {
        if (count_ == slots_.size()) Grow();
        slots_[(first_ + count_) & (slots_.size() - 1)] = request;
        ++count_;
    }
    // Drops the oldest `count` requests.
    void PopFront(size_t count = 1) {
        first_ = (first_ + count) & (slots_.size() - 1);
        count_ -= count;
    }
    void Clear() { first_ = count_ = 0; }

private:
    void Grow() {
        std::vector<FleetRequest> larger(slots_.empty() ? 4 : 2 * slots_.size());
        for (size_t i = 0; i < count_; ++i) larger[i] = At(i);
        slots_.swap(larger);
        first_ = 0;
    }

    std::vector<FleetRequest> slots_;  // a power of two long
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace jrv
