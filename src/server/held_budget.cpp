// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's one budget for what it holds for packets: incomplete
// ones (pending_limits.cpp) and whole large ones with their entries, from the
// packet's completion until its entries are written. A device whose packet
// does not fit waits, not read, and is taken again once budget frees.
#include "server/received_entry.h"
#include "server/simulated_server.h"

namespace jrv {

// The packet, its entry and its forward image's entry (at most one each of
// those), and the listing a hook sees. Entries with bodies share the packet:
// each holds a piece of text at most while it is written. Their text, whatever
// holds it, is counted apart.
HeldAmount CSimulatedServer::HeldCost(size_t size) const {
    const size_t text = 2 * ShownHexTextRoom(size, logDataLimit_);
    const size_t entries = TakesBodies(size) ? 2 * BODY_PIECE : text;
    return {size + entries + (hook_ != nullptr ? HexTextRoom(size) : 0), text};
}

bool CSimulatedServer::TakeHeld(const DeviceRecord& record, HeldAmount cost) {
    // The packet's own pending bytes become part of what it holds once taken.
    const size_t before = held_.bytes.fetch_add(cost.bytes);
    const size_t textBefore = held_.text.fetch_add(cost.text);
    // Every entry behind this text waits for the log's reader to take it:
    // more in hand would only lengthen the wait of every other device.
    const bool fits = before + cost.bytes + pendingInUse_.load() <= maxPending_ + record.budgeted &&
                      textBefore + cost.text <= LOG_TEXT_AHEAD;
    // With no whole packet in hand nothing would ever free the budget: whole
    // packets waiting behind each other's pending bytes. One goes on.
    if (fits || before == 0) return true;
    held_.Give(cost);  // taken back unused: nothing freed, no one to wake
    return false;
}

void CSimulatedServer::FreeHeld(HeldAmount cost) {
    if (cost.IsEmpty()) return;
    held_.Give(cost);
    WakeBudgetWaiters();
}

// From any thread: each network thread with waiting devices takes them again.
void CSimulatedServer::WakeBudgetWaiters() {
    for (size_t loop = 0; loop < shards_.size(); ++loop) {
        if (shards_[loop].waiting.exchange(false)) {
            if (!socket_.PostTo(loop, [this, loop] { TakeWaiting(loop); })) shards_[loop].waiting = true;
        }
    }
}

CSimulatedServer::Taken CSimulatedServer::WaitForBudget(Shard& shard, DeviceRecord& record) {
    if (!record.budgetWait) {
        record.budgetWait = true;
        shard.budgetWaiting.push_back(record.socket);
        socket_.PauseReading(record.socket);
    }
    shard.waiting = true;  // a free that crossed this is caught by the idle check's pass
    return Taken::WAITING;
}

void CSimulatedServer::TakeWaiting(size_t loop) {
    Shard& shard = shards_[loop];
    std::vector<SocketHandle> waiting;
    waiting.swap(shard.budgetWaiting);
    for (const SocketHandle socket : waiting) {
        DeviceRecord* record = Find(shard, socket);
        if (record == nullptr || !record->budgetWait) continue;  // gone meanwhile
        record->budgetWait = false;
        const Taken taken = TakePackets(shard, *record, PACKETS_PER_TURN, CurrentShard() == &shard);
        if (taken == Taken::MORE) {
            record->backlogged = true;
            shard.backlog.push_back(socket);
            DrainBacklogLater(loop);
        } else if (taken == Taken::ALL) {
            socket_.ResumeReading(socket);
        }
    }
}

}  // namespace jrv
