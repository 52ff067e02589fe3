// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's large packets: analysed and their entries made by the
// packet worker, answered on their device's network thread.
#include <algorithm>

#include "analyser/device_analysis.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "server/away_packet.h"
#include "server/received_entry.h"
#include "server/simulated_server.h"

namespace jrv {

void AnalyseAway(AwayPacket& away) {
    std::vector<ListingLine> lines;
    away.result = AnalyseDeviceRecord(away.packet, away.read, lines, away.encoding);
    const bool connectId = away.read.messageType == MSG_CONNECT && away.read.hasDeviceId;
    if (connectId) away.connectDeviceId = FromWireText(UpToZero(away.read.deviceId), away.encoding);
    MadeEntries& made = away.made;
    const MessageRule& rule = FindMessageRule(made.connected, away.read.messageType, away.result);
    made.rule = &rule;
    // The entry as HandlePacket makes it, the listing made in place.
    const std::string& shownId = rule.shownId == ShownDeviceId::CONNECT_FIELD ? away.connectDeviceId : made.deviceId;
    // Where the entry does not hold the listing's text, the listing is made
    // apart only for a hook to see: without one it would only hold several
    // times the packet's size.
    if ((rule.tail == LogTail::HEX_TEXT || away.bodies) && away.wantsListing) {
        RenderListing(away.packet, lines, away.listing);
    }
    if (away.bodies) {
        if (rule.tail == LogTail::HEX_TEXT) lines.clear();
        made.entry = StreamedReceivedEntry(rule, shownId, away.address, away.port, away.packet, away.dataLimit,
                                           std::move(lines));
    } else {
        MakeReceivedEntry(made.entry.text, rule, shownId, away.address, away.port, away.packet, away.dataLimit,
                          [&](std::string& out) {
            away.listingAt = out.size();
            AppendListing(away.packet, lines, out);
            away.listingSize = out.size() - away.listingAt;
        });
    }
    if (rule.answer == Answer::SAVE_DATA && away.read.hasDeviceId) {
        const std::string target = FromWireText(UpToZero(away.read.deviceId), away.encoding);
        if (target.empty()) return;
        if (away.bodies) {
            made.forwardEntry = StreamedForwardEntry(away.wireDeviceId, away.read, target, away.dataLimit, away.packet);
            return;
        }
        made.forwardEntry = ForwardImageEntry(away.wireDeviceId, away.read, target, away.dataLimit,
                                              away.wantsFacts ? &made.forwardImage : nullptr);
        if (!made.forwardEntry.IsEmpty() && away.wantsFacts) made.forwardTarget = target;
    }
}

bool CSimulatedServer::SendAway(Shard& shard, DeviceRecord& record, size_t taken, size_t size, HeldAmount cost) {
    if (CurrentShard() != &shard) return false;  // a transport double's thread: no network thread to come back to
    auto place = worker_.Reserve();
    if (!place) return false;
    auto away = std::make_shared<AwayPacket>();
    away->loop = LoopOf(shard);
    away->socket = record.socket;
    away->encoding = encoding_;
    away->address = record.address;
    away->port = record.port;
    away->wireDeviceId = WireDeviceId(record);
    away->made.connected = record.connected;
    away->made.deviceId = record.deviceId;
    away->place = std::move(place);
    away->wantsFacts = log_.WantsFacts();
    away->dataLimit = logDataLimit_;
    away->wantsListing = hook_ != nullptr;
    away->bodies = TakesBodies(size);
    away->held.Hold(held_, cost);
    // The packet leaves the pending bytes, mostly without a copy; what follows it stays.
    std::vector<uint8_t> bytes;
    if (taken == 0) {
        bytes.swap(record.pending);
        record.pending.assign(bytes.begin() + static_cast<ptrdiff_t>(size), bytes.end());
        bytes.resize(size);
    } else {
        const auto first = record.pending.begin() + static_cast<ptrdiff_t>(taken);
        bytes.assign(first, first + static_cast<ptrdiff_t>(size));
        record.pending.erase(record.pending.begin(), first + static_cast<ptrdiff_t>(size));
    }
    away->packet = SharedBytes(std::move(bytes));
    UpdateBudget(record);  // the packet is whole: no longer held for an incomplete one
    record.away = true;
    socket_.PauseReading(record.socket);
    worker_.Run([this, away] {
        AnalyseAway(*away);
        away->done.store(true, std::memory_order_release);
        socket_.PostTo(away->loop, [this, away] { TakeBack(away); });  // dropped, with the packet, by a stop
    });
    return true;
}

// On the device's network thread: the packet is answered as HandlePacket
// would, then what the device sent after it is taken in order.
void CSimulatedServer::TakeBack(const std::shared_ptr<AwayPacket>& away) {
    Shard& shard = shards_[away->loop];
    DeviceRecord* record = Find(shard, away->socket);
    if (record == nullptr || !record->away || !away->done.load(std::memory_order_acquire)) {  // gone meanwhile
        FreeHeld(away->held.Take());
        return;
    }
    shard.turnHeld += away->held.Take();  // its entries go with this turn
    record->away = false;
    const SocketHandle socket = record->socket;
    socket_.ResumeReading(socket);  // before the hook, which may stop the reading itself
    ++record->packets;
    away->made.packet = away->packet;  // the entry's facts share it
    const bool onLoop = CurrentShard() == &shard;
    const bool kept = AnswerPacket(shard, *record, away->read, away->result, away->connectDeviceId, away->Listing(),
                                   &away->made, onLoop);
    // The packet's memory is given back on the worker: freeing megabytes takes time too.
    worker_.Run([packet = std::move(away->packet), listing = std::move(away->listing),
                 entries = std::move(away->made)] {});
    if (!kept) return;
    const char gone = record->goneWhileAway;
    const Taken taken = TakePackets(shard, *record, PACKETS_PER_TURN, onLoop);
    if (taken == Taken::CLOSED || taken == Taken::AWAY || taken == Taken::WAITING) return;
    if (gone != 0) {
        DeviceGone(shard, *record, gone);  // what was left beyond the share goes with it, as it would have
        return;
    }
    if (taken == Taken::MORE) {
        record->backlogged = true;
        shard.backlog.push_back(socket);
        socket_.PauseReading(socket);
        DrainBacklogLater(away->loop);
    }
}

// The loop's own pass takes the backlog only after a read: a loop that reads
// nothing now is asked to take it.
void CSimulatedServer::DrainBacklogLater(size_t loop) {
    socket_.PostTo(loop, [this, loop] {
        if (HandleBacklog(loop)) DrainBacklogLater(loop);
    });
}

}  // namespace jrv
