// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/device_slots.h"

#include <utility>

namespace jrv {

DeviceSlot CDeviceSlots::TakeSlot() {
    if (free_ != NO_DEVICE_SLOT) {
        const DeviceSlot slot = free_;
        free_ = EntryAt(slot).next;
        return slot;
    }
    const DeviceSlot slot = static_cast<DeviceSlot>(blocks_.size()) << BLOCK_BITS;
    blocks_.push_back(std::make_unique<Entry[]>(BLOCK_SIZE));
    // The new block's other slots wait in the free list, lowest first.
    for (DeviceSlot spare = slot + BLOCK_SIZE - 1; spare > slot; --spare) {
        EntryAt(spare).next = free_;
        free_ = spare;
    }
    return slot;
}

DeviceSlot CDeviceSlots::Add(DeviceRecord record) {
    const DeviceSlot slot = TakeSlot();
    Entry& entry = EntryAt(slot);
    entry.record = std::move(record);
    entry.previous = last_;
    entry.next = NO_DEVICE_SLOT;
    if (last_ == NO_DEVICE_SLOT) {
        first_ = slot;
    } else {
        EntryAt(last_).next = slot;
    }
    last_ = slot;
    ++count_;
    return slot;
}

void CDeviceSlots::Erase(DeviceSlot slot) {
    Entry& entry = EntryAt(slot);
    if (entry.previous == NO_DEVICE_SLOT) {
        first_ = entry.next;
    } else {
        EntryAt(entry.previous).next = entry.next;
    }
    if (entry.next == NO_DEVICE_SLOT) {
        last_ = entry.previous;
    } else {
        EntryAt(entry.next).previous = entry.previous;
    }
    entry.record = DeviceRecord{};  // what it held goes now, not when the slot is taken again
    entry.previous = NO_DEVICE_SLOT;
    entry.next = free_;
    free_ = slot;
    --count_;
}

CDeviceSlots::iterator CDeviceSlots::erase(iterator at) {
    const DeviceSlot next = EntryAt(at.Slot()).next;
    Erase(at.Slot());
    return {this, next};
}

void CDeviceSlots::clear() {
    blocks_.clear();
    first_ = last_ = free_ = NO_DEVICE_SLOT;
    count_ = 0;
}

}  // namespace jrv
