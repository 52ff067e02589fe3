// The due times of one fleet thread's devices, soonest first: one heap for the
// whole thread instead of a kernel timer per device, so a request costs a
// push and a pop and no system call. The heap keeps its room, so a steady run
// allocates nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace jrv {

struct FleetTimer {
    std::chrono::steady_clock::time_point due;
    uint32_t device;  // the thread's own index of the device
    uint8_t kind;
};

class CFleetTimers {
public:
    void Reserve(size_t count) { heap_.reserve(count); }
    bool Empty() const { return heap_.empty(); }
    std::optional<std::chrono::steady_clock::time_point> Soonest() const {
        if (heap_.empty()) return std::nullopt;
        return heap_.front().due;
    }

    void Add(const FleetTimer& timer) {
        heap_.push_back(timer);
        std::push_heap(heap_.begin(), heap_.end(), Later);
    }
    // The soonest timer, taken off, if it is due by `now`.
    std::optional<FleetTimer> TakeDue(std::chrono::steady_clock::time_point now) {
        if (heap_.empty() || heap_.front().due > now) return std::nullopt;
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        const FleetTimer timer = heap_.back();
        heap_.pop_back();
        return timer;
    }
    void Clear() { heap_.clear(); }

private:
    static bool Later(const FleetTimer& a, const FleetTimer& b) { return a.due > b.due; }
    std::vector<FleetTimer> heap_;
};

}  // namespace jrv
