// CSimulatedServer's one budget for what it holds for packets: incomplete
// ones (pending_limits.cpp) and whole large ones with their entries, from the
// packet's completion until its entries are written. A device whose packet
// does not fit waits, not read, and is taken again once budget frees.
#include "server/received_entry.h"
#include "server/simulated_server.h"

namespace jrv {

// The packet, its entry and its forward image's entry (at most one each of
// those), and the listing a hook sees. Entries with bodies share the packet:
// each holds a piece of text at most while it is written.
size_t CSimulatedServer::HeldCost(size_t size) const {
    const size_t entries = 2 * (TakesBodies(size) ? BODY_PIECE : ShownHexTextRoom(size, logDataLimit_));
    return size + entries + (hook_ != nullptr ? HexTextRoom(size) : 0);
}

bool CSimulatedServer::TakeHeld(const DeviceRecord& record, size_t cost) {
    // The packet's own pending bytes become part of what it holds once taken.
    const size_t before = heldInUse_.fetch_add(cost);
    if (before + cost + pendingInUse_.load() <= maxPending_ + record.budgeted) return true;
    // With no whole packet in hand nothing would ever free the budget: whole
    // packets waiting behind each other's pending bytes. One goes on.
    if (before == 0) return true;
    heldInUse_ -= cost;  // taken back unused: nothing freed, no one to wake
    return false;
}

void CSimulatedServer::FreeHeld(size_t cost) {
    if (cost == 0) return;
    heldInUse_ -= cost;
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
        const Taken taken = TakePackets(shard, *record, PACKETS_PER_TURN);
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
