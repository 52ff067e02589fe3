// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CDeviceSlots: the records of one network thread's devices, in order of
// connection. They sit in blocks that never move, so a record stays where it
// is while others come and go, and thousands of devices cost no allocation
// and no list links of pointers each: a slot given up is taken again, and the
// order is kept by links of slot numbers. Walking, counting and erasing on
// the way have a container's names, so a range-for walks it and a test reads
// it like one; what names a slot has names of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "server/device_record.h"

namespace jrv {

using DeviceSlot = uint32_t;
constexpr DeviceSlot NO_DEVICE_SLOT = UINT32_MAX;

class CDeviceSlots {
    struct Entry {
        DeviceRecord record;
        DeviceSlot previous = NO_DEVICE_SLOT;
        DeviceSlot next = NO_DEVICE_SLOT;  // in order, or in the free list
    };

public:
    template <typename Slots, typename Record>
    class Walk {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DeviceRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = Record*;
        using reference = Record&;

        Walk() = default;
        Walk(Slots* slots, DeviceSlot slot) : slots_(slots), slot_(slot) {}
        Record& operator*() const { return slots_->At(slot_); }
        Record* operator->() const { return &slots_->At(slot_); }
        Walk& operator++() {
            slot_ = slots_->EntryAt(slot_).next;
            return *this;
        }
        Walk operator++(int) {
            Walk before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Walk& other) const { return slot_ == other.slot_; }
        DeviceSlot Slot() const { return slot_; }

    private:
        Slots* slots_ = nullptr;
        DeviceSlot slot_ = NO_DEVICE_SLOT;
    };
    using iterator = Walk<CDeviceSlots, DeviceRecord>;
    using const_iterator = Walk<const CDeviceSlots, const DeviceRecord>;

    // The record joins at the end of the order; its slot names it until it goes.
    DeviceSlot Add(DeviceRecord record);
    // The record goes; gives the one after it in order.
    iterator erase(iterator at);
    void Erase(DeviceSlot slot);
    void clear();

    DeviceRecord& At(DeviceSlot slot) { return EntryAt(slot).record; }
    const DeviceRecord& At(DeviceSlot slot) const { return EntryAt(slot).record; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    DeviceRecord& front() { return At(first_); }
    const DeviceRecord& front() const { return At(first_); }
    iterator begin() { return {this, first_}; }
    iterator end() { return {this, NO_DEVICE_SLOT}; }
    const_iterator begin() const { return {this, first_}; }
    const_iterator end() const { return {this, NO_DEVICE_SLOT}; }

private:
    static constexpr unsigned BLOCK_BITS = 6;  // 64 records a block
    static constexpr DeviceSlot BLOCK_SIZE = DeviceSlot{1} << BLOCK_BITS;

    Entry& EntryAt(DeviceSlot slot) { return blocks_[slot >> BLOCK_BITS][slot & (BLOCK_SIZE - 1)]; }
    const Entry& EntryAt(DeviceSlot slot) const { return blocks_[slot >> BLOCK_BITS][slot & (BLOCK_SIZE - 1)]; }
    DeviceSlot TakeSlot();

    std::vector<std::unique_ptr<Entry[]>> blocks_;
    DeviceSlot first_ = NO_DEVICE_SLOT;
    DeviceSlot last_ = NO_DEVICE_SLOT;
    DeviceSlot free_ = NO_DEVICE_SLOT;  // slots given up, linked through next
    size_t count_ = 0;
};

}  // namespace jrv
