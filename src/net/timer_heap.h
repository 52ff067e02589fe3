// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CTimerHeap: the due times of one loop's many items, soonest first: one heap
// for a whole thread instead of a kernel timer each, so a timer costs a push
// and a pop and no system call. The heap keeps its room, so a steady run
// allocates nothing. Items of the same due time come in no set order.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace jrv {

template <typename Item>
class CTimerHeap {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point due;
        Item item;
    };

    void Reserve(size_t count) { heap_.reserve(count); }
    bool Empty() const { return heap_.empty(); }
    std::optional<Clock::time_point> Soonest() const {
        if (heap_.empty()) return std::nullopt;
        return heap_.front().due;
    }

    void Add(Clock::time_point due, const Item& item) {
        heap_.push_back({due, item});
        std::push_heap(heap_.begin(), heap_.end(), Later);
    }
    // The soonest item, taken off, if it is due by `now`.
    std::optional<Item> TakeDue(Clock::time_point now) {
        if (heap_.empty() || heap_.front().due > now) return std::nullopt;
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        const Item item = heap_.back().item;
        heap_.pop_back();
        return item;
    }
    void Clear() { heap_.clear(); }

private:
    static bool Later(const Entry& a, const Entry& b) { return a.due > b.due; }
    std::vector<Entry> heap_;
};

}  // namespace jrv
