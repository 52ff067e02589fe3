// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer: the server logic that plays the device cloud towards the
// devices connected to a CTCPSocket. It cuts each device's byte stream into
// packets, analyses each one, applies the connection rules, answers like the
// cloud, closes devices that break the rules or stay silent, pushes commands,
// and reports everything in its log and its device table.
//
// Threads. The handlers run on the transport's network threads, in the window
// as headless. Each network thread has its own share of the devices (a shard),
// touched only by that thread: no lock on the path of a packet. The device
// table is shared and locked (it changes when a device is accepted or goes,
// not per packet); the log takes each network thread's entries once per turn,
// before that turn's answers go out (the window takes batches of finished
// entries from the log's listener on a timer). The owner posts
// CheckIdleDevices to every network thread (CTCPSocket::PostAll) and
// PushCommand to the row's (RowLoop). A transport double in tests may call the
// handlers on the test's own thread: then every device is that thread's and
// each entry goes into the log at once.
// A large packet (LARGE_PACKET bytes or more) on a network thread is analysed
// and its entries made by the packet worker; its device is not read
// meanwhile, and the packet is answered on its network thread once back, in
// order with the device's other packets. Where the log takes bodies (serve's
// writer), a large packet's entries keep its bytes, not their text.
// Nothing here shows anything: message-box texts come back as results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/listing_line.h"
#include "codec/packet_record.h"
#include "codec/wire_text.h"
#include "server/device_record.h"
#include "server/device_slots.h"
#include "server/device_stats.h"
#include "server/device_transport.h"
#include "server/device_table.h"
#include "server/handle_index.h"
#include "server/held_amount.h"
#include "server/packet_worker.h"
#include "server/server_clock.h"
#include "server/server_counters.h"
#include "server/server_hook.h"
#include "server/server_log.h"
#include "server/server_texts.h"
#include "server/socket_types.h"

namespace jrv {

// Packets of this size or more go to the packet worker; smaller ones are
// handled where they come, at no extra cost.
constexpr size_t LARGE_PACKET = size_t{64} << 10;
// The most text large packets' entries may have to write before another large
// packet is handled (one always may, when none is in hand): about what the
// log's reader takes in ten milliseconds.
constexpr size_t LOG_TEXT_AHEAD = size_t{32} << 20;

struct AwayPacket;
struct MadeEntries;

class CSimulatedServer final : public CClientEventHandler {
public:
    explicit CSimulatedServer(CDeviceTransport& socket, WireEncoding encoding = DEFAULT_WIRE_ENCODING,
                              ServerClock clock = SystemNow);

    // The socket's notifications.
    void OnClientEvent(const ClientEvent& event) override;
    void OnClientData(const ClientEvent& event, int count) override;
    void OnTurnEnd(size_t loop, TurnRelease release) override;
    bool HandleBacklog(size_t loop) override;
    void OnConnectionsRefused(const RefusalReport& report) override;

    // Drops every device silent for more than the idle limit.
    void CheckIdleDevices();
    // Sends a command request to the device of the selected row: the content
    // of the file named by dataOrPath, or else the text itself. Gives the
    // message-box text, or the empty text when the push was sent and logged.
    std::string PushCommand(int selectedRow, std::string_view dataOrPath);
    // The same for the device with that address text ("%s:%d"), on its network thread.
    std::string PushCommandTo(std::string_view addressText, std::string_view dataOrPath);

    // The accepted devices of the calling network thread (elsewhere: of all),
    // as a page shows them.
    std::vector<DeviceStats> DeviceStatsHere();
    // What follows is read and written in this encoding; devices keep the IDs they were accepted with.
    void SetEncoding(WireEncoding encoding) { encoding_ = encoding; }

    // The one way into the log: an entry made with room for its stamp
    // (server_entry.h), kept in the calling network thread's turn, so it is
    // written before that turn's answers go out; on any other thread it goes
    // into the log at once. facts matter only while Log().WantsFacts().
    void KeepEntry(ServerEntry entry, ServerLogFacts facts = {});
    // Set before the server starts; not owned.
    void SetHook(CServerHook* hook) { hook_ = hook; }

    // At the server's stop: forgets every device and empties the table.
    void ClearDevices();

    void SetIdleLimit(int64_t seconds) { idleLimit_ = seconds; }
    int64_t IdleLimit() const { return idleLimit_; }
    // A device that announces a longer packet is closed as soon as the length is read.
    void SetMaxPacket(size_t bytes) { maxPacket_ = bytes; }
    size_t MaxPacket() const { return maxPacket_; }
    // Bytes held for packets, all devices together: incomplete ones, whole
    // large ones being handled and their entries until written. A device
    // whose packet would go beyond waits, not read, while whole packets hold
    // some of it (they free it; with none in hand one whole packet goes on,
    // beyond the budget by at most its own cost); it is closed when only
    // incomplete packets hold it (they may never end) or its packet cannot
    // fit at all.
    void SetMaxPending(size_t bytes) { maxPending_ = bytes; }
    size_t PendingBudgetInUse() const { return pendingInUse_.load(); }
    // Of the same budget, what whole packets and their unwritten entries hold.
    size_t HeldBudgetInUse() const { return held_.bytes.load(); }
    // The most bytes of a packet an entry shows as hex text; NO_LOG_DATA_LIMIT shows all.
    void SetLogDataLimit(size_t bytes) { logDataLimit_ = bytes; }
    // What every network thread has counted so far; from any thread.
    ServerFigures Figures() const;

    CServerLog& Log() { return log_; }
    const CServerLog& Log() const { return log_; }
    // Unlocked: for a test that reads it where nothing else changes it (on the
    // only network thread, or with a transport double on its own thread).
    CDeviceTable& Table() { return table_; }
    const CDeviceTable& Table() const { return table_; }
    // The table under its lock, from any thread.
    template <typename Call>
    auto WithTable(Call call) {
        std::lock_guard guard(tableLock_);
        return call(table_);
    }
    // The network thread of the row's device (0 when there is no such row).
    size_t RowLoop(int row);
    // The devices of the first network thread, in order of connection (with
    // one network thread: every device).
    const CDeviceSlots& Devices() const { return shards_.front().devices; }

private:
    // The devices of one network thread and what it works with.
    struct Shard {
        CDeviceSlots devices;
        HandleIndex<DeviceSlot> bySocket;
        PacketRecord read;                 // these three reused from packet to packet
        std::vector<ListingLine> lines;
        std::string analysisText;
        LogTurn turn;                      // the entries of the open turn
        std::vector<SocketHandle> backlog; // devices with whole packets beyond their share, in order
        ServerCounters counters;           // written by the shard's thread only
        HeldAmount turnHeld;               // held by the open turn's entries, freed once written
        int64_t passSeconds = -1;          // the clock read once in a pass's reads (negative: not yet)
        std::vector<SocketHandle> budgetWaiting;  // devices not read until the budget frees
        std::atomic<bool> waiting{false};  // budgetWaiting is not empty: read by whoever frees budget
    };
    // WAITING: the device is not read until the budget frees (held_budget.cpp).
    enum class Taken { ALL, MORE, CLOSED, AWAY, WAITING };
    // Where bytes go: a device of a network thread, and whether they are the
    // answer the hook shapes (AnswerDecision::shapeAnswer).
    struct Recipient {
        size_t loop = 0;
        SocketHandle socket = NO_SOCKET;
        bool shaped = false;
    };
    struct Answering;  // one packet on its way to its answer
    struct PacketEntry {
        ServerEntry entry;
        ServerLogFacts facts;
    };

    // The shard of the calling network thread; null on any other thread.
    Shard* CurrentShard();
    // KeepEntry for a caller that knows its thread's shard (null: none).
    void KeepIn(Shard* current, ServerEntry entry, ServerLogFacts facts);
    Shard& ShardOf(const ClientEvent& event);
    size_t LoopOf(const Shard& shard) const { return static_cast<size_t>(&shard - shards_.data()); }
    DeviceRecord* Find(Shard& shard, SocketHandle socket);
    void Forget(Shard& shard, SocketHandle socket);
    // After new bytes: false when the device was closed for its packet's
    // announced length or for the pending budget.
    Taken KeepWithinLimits(Shard& shard, DeviceRecord& record);
    void CloseForLimit(Shard& shard, DeviceRecord& record, std::string_view why);
    void UpdateBudget(DeviceRecord& record);
    // Whether the entries of a packet of `size` bytes keep it as their bodies
    // rather than its text: large ones, where the log takes bodies.
    bool TakesBodies(size_t size) const { return size >= LARGE_PACKET && log_.TakesBodies(); }
    // What a whole packet of `size` bytes holds while handled: its bytes and its entries.
    HeldAmount HeldCost(size_t size) const;
    // Takes cost for a whole packet of the device; false (nothing taken) when it does not fit now.
    bool TakeHeld(const DeviceRecord& record, HeldAmount cost);
    void FreeHeld(HeldAmount cost);
    Taken WaitForBudget(Shard& shard, DeviceRecord& record);
    void WakeBudgetWaiters();
    void TakeWaiting(size_t loop);
    // Whether an entry of that kind is made now; if not, it is counted (repeat_limits.cpp).
    bool ShowRepeat(Shard& shard, DeviceRecord& record, RepeatKind kind);
    void ArmLeftOutReport(size_t loop, DeviceRecord& record, RepeatKind kind);
    // The entry of what was left out of that kind, if anything was.
    void ReportLeftOut(DeviceRecord& record, RepeatKind kind);
    void ReportAllLeftOut(DeviceRecord& record);
    // Handles one whole packet of the device; false when it closed the device.
    // onLoop: the caller runs on the shard's network thread (asked once by
    // whoever takes the device's bytes, not again for every packet).
    bool HandlePacket(Shard& shard, DeviceRecord& record, std::span<const uint8_t> packet, bool onLoop);
    // The part after the analysis, with the entries the worker made if it did:
    // the dispatch to the handlers of the packet's rule.
    bool AnswerPacket(Shard& shard, DeviceRecord& record, const PacketRecord& read, uint8_t result,
                      const std::string& connectDeviceId, std::string_view listing, MadeEntries* made, bool onLoop);
    // The packet's entry and what it names, made before the answer, kept after it.
    PacketEntry MakePacketEntry(Answering& packet, std::string_view listing);
    // The packet's bytes for the bodies of its entries: the worker's, or a copy made once.
    const SharedBytes& BodyPacket(const Answering& packet);
    // The handlers of the rule table's answers (Answer) and closes (CloseWith);
    // a close gives true when it closed the device.
    void AcceptConnect(const Answering& packet);
    void RefuseConnect(const Answering& packet);
    void AnswerSave(const Answering& packet);
    void ForwardSave(const Answering& packet);
    bool CloseForRule(const Answering& packet);
    bool CloseForHook(const Answering& packet);
    // The packet of `size` bytes after the first `taken` pending ones goes to
    // the worker; false (nothing changed) when the worker has no place.
    bool SendAway(Shard& shard, DeviceRecord& record, size_t taken, size_t size, HeldAmount cost);
    void TakeBack(const std::shared_ptr<AwayPacket>& away);
    void DrainBacklogLater(size_t loop);
    void DeviceGone(Shard& shard, DeviceRecord& record, char kind);
    // Handles at most `share` whole packets of the pending bytes and the fresh
    // ones after them; onLoop as for HandlePacket.
    Taken TakePackets(Shard& shard, DeviceRecord& record, size_t share, bool onLoop,
                      std::span<const uint8_t> fresh = {});
    void Send(std::span<const uint8_t> bytes, const Recipient& to);
    void SendConnectResponse(uint8_t returnCode, const Recipient& to);
    void SendPingResponse(const Recipient& to);
    void SendSaveDataResponse(int messageNumber, const Recipient& to);  // low 16 bits
    // Reason 0 does nothing. Otherwise sends a close message with that error
    // code, closes the connection and forgets the device. Logs nothing.
    void CloseDevice(uint8_t reason, size_t loop, SocketHandle socket);
    // Closes the connection without a close message and forgets the device. Logs nothing.
    void DropDevice(size_t loop, SocketHandle socket);
    int64_t Now() const;
    int64_t NowMs() const;

    CDeviceTransport& socket_;
    std::atomic<WireEncoding> encoding_;
    ServerClock clock_;
    int64_t idleLimit_ = IDLE_LIMIT;
    size_t maxPacket_ = DEFAULT_MAX_PACKET;
    size_t maxPending_ = DEFAULT_MAX_PENDING;
    size_t logDataLimit_ = NO_LOG_DATA_LIMIT;
    std::atomic<size_t> pendingInUse_{0};
    HeldCounters held_;  // whole packets being handled and their entries not yet written
    std::atomic<uint64_t> connectionsRefused_{0};  // reported by the accepting thread, rarely
    CServerHook* hook_ = nullptr;
    CServerLog log_;
    std::mutex tableLock_;
    CDeviceTable table_;
    std::vector<Shard> shards_;  // one per network thread of the transport
    CPacketWorker worker_;       // last: its threads end before anything they use goes
};

}  // namespace jrv
