// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's limits on what it holds for incomplete packets: one
// packet's announced length, and all devices' pending bytes together.
#include "server/pending_limits.h"

#include "codec/field_readers.h"
#include "server/simulated_server.h"

namespace jrv {

uint64_t AnnouncedPacketSize(std::span<const uint8_t> bytes) {
    uint64_t length = 0;
    uint64_t multiplier = 1;
    for (size_t i = 1; i < bytes.size() && i <= MAX_REMAINING_LENGTH_BYTES; ++i) {
        length += (bytes[i] & 0x7Fu) * multiplier;
        multiplier *= 128;
        if ((bytes[i] & 0x80) == 0) return length + i + 1;
    }
    return 0;
}

CSimulatedServer::Taken CSimulatedServer::KeepWithinLimits(Shard& shard, DeviceRecord& record) {
    if (record.pending.empty()) {
        UpdateBudget(record);
        return Taken::ALL;
    }
    const uint64_t announced = AnnouncedPacketSize(record.pending);
    if (announced > maxPacket_) {
        CloseForLimit(shard, record, PACKET_TOO_LONG_TEXT);
        return Taken::CLOSED;
    }
    // A large packet that is really coming gets its whole room at once, so
    // its network thread does not copy it over and over as it grows.
    if (announced >= LARGE_PACKET && record.pending.size() >= LARGE_PACKET && record.pending.capacity() < announced) {
        record.pending.reserve(static_cast<size_t>(announced));
    }
    const size_t wanted = (record.pending.size() + PENDING_BUDGET_STEP - 1) / PENDING_BUDGET_STEP * PENDING_BUDGET_STEP;
    if (wanted > record.budgeted) {
        const size_t more = wanted - record.budgeted;
        if (pendingInUse_.fetch_add(more) + more + held_.bytes.load() > maxPending_) {
            pendingInUse_ -= more;
            // Whole packets free what they hold once written; incomplete ones may never end.
            if (held_.bytes.load() > 0 && CurrentShard() == &shard) return WaitForBudget(shard, record);
            CloseForLimit(shard, record, PENDING_BUDGET_TEXT);
            return Taken::CLOSED;
        }
        record.budgeted = wanted;
    }
    UpdateBudget(record);
    return Taken::ALL;
}

// Gives back what the pending bytes no longer need.
void CSimulatedServer::UpdateBudget(DeviceRecord& record) {
    const size_t wanted = (record.pending.size() + PENDING_BUDGET_STEP - 1) / PENDING_BUDGET_STEP * PENDING_BUDGET_STEP;
    if (wanted >= record.budgeted) return;
    const size_t freed = record.budgeted - wanted;
    pendingInUse_ -= freed;
    record.budgeted = wanted;
    if (freed >= LARGE_PACKET) WakeBudgetWaiters();
    if (record.pending.empty()) record.pending.shrink_to_fit();
}

void CSimulatedServer::CloseForLimit(Shard& shard, DeviceRecord& record, std::string_view why) {
    std::string text(1, '[');
    text.append(AddressText(record.address, record.port)).append("]").append(why);
    text.append(" (").append(std::to_string(why == PACKET_TOO_LONG_TEXT ? maxPacket_ : maxPending_));
    text.append(" bytes)\r\n\r\n");
    record.pending.clear();
    KeepEntry(EntryOf(text));
    CloseDevice(MALFORMED_STREAM_REASON, LoopOf(shard), record.socket);
}

}  // namespace jrv
