// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/simulated_server.h"

#include <algorithm>
#include <utility>

#include "analyser/packet_analyser.h"
#include "codec/field_writers.h"
#include "codec/frame.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "codec/device_builders.h"
#include "server/away_packet.h"
#include "server/pending_limits.h"
#include "server/received_entry.h"
#include "server/server_rules.h"
#include "server/shown_text.h"

namespace jrv {

namespace {

// What the live figures count as answers: the three the server answers with.
bool IsAnswer(std::span<const uint8_t> bytes) {
    return !bytes.empty() &&
           (bytes[0] == MSG_CONNECT_RESP || bytes[0] == MSG_PING_RESP || bytes[0] == MSG_SAVE_DATA_RESP);
}

}  // namespace

// One packet on its way to its answer: what the handlers of its rule share.
struct CSimulatedServer::Answering {
    Shard& shard;
    DeviceRecord& record;  // gone once a handler closed the device
    const PacketRecord& read;
    const std::string& connectDeviceId;
    const AnswerDecision decision;
    const bool refused;    // a well-formed connect the hook refuses
    const uint8_t result;  // the analysis result code, or the refusal's
    const MessageRule& rule;
    const Recipient answer;  // the device, the answer shaped as the hook said
    MadeEntries* made;       // what the worker made, while it stands for this rule and device
    const SharedBytes* away;  // the worker's bytes of the packet, when it was away
    const bool onLoop;        // handled on the shard's network thread: its entries go with the turn
    mutable SharedBytes copied{};  // else the bytes for the entries' bodies, once copied
};

// There is at least one shard even for a transport that reports no loops, since ShardOf falls back
// on shard 0. log_ copies the member clock_, the parameter being moved from by then, so clock_ has
// to be declared before log_.
CSimulatedServer::CSimulatedServer(CDeviceTransport& socket, WireEncoding encoding, ServerClock clock)
    : socket_(socket),
      encoding_(encoding),
      clock_(std::move(clock)),
      log_(clock_),
      shards_(std::max<size_t>(socket.LoopCount(), 1)) {}

int64_t CSimulatedServer::Now() const { return SecondsSinceEpoch(clock_()); }

// Null means the caller is on no network thread with a shard here. Other methods use that to
// choose between one shard and all of them, and between collecting a log entry and adding it
// directly.
CSimulatedServer::Shard* CSimulatedServer::CurrentShard() {
    const int loop = socket_.CurrentLoop();
    return loop >= 0 && static_cast<size_t>(loop) < shards_.size() ? &shards_[static_cast<size_t>(loop)] : nullptr;
}

CSimulatedServer::Shard& CSimulatedServer::ShardOf(const ClientEvent& event) {
    return shards_[event.loop < shards_.size() ? event.loop : 0];
}

DeviceRecord* CSimulatedServer::Find(Shard& shard, SocketHandle socket) {
    const DeviceSlot* found = shard.bySocket.Find(socket);
    return found == nullptr ? nullptr : &shard.devices.At(*found);
}

ServerFigures CSimulatedServer::Figures() const {
    ServerFigures figures;
    for (const Shard& shard : shards_) {
        const ServerCounters& c = shard.counters;
        for (size_t i = 0; i < COUNTED_PACKET_KINDS; ++i) figures.packets[i] += c.packets[i].Get();
        figures.answers += c.answers.Get();
        figures.answersDropped += c.answersDropped.Get();
        figures.connectRefusals += c.connectRefusals.Get();
        figures.closes += c.closes.Get();
        figures.commands += c.commands.Get();
        figures.bytesReceived += c.bytesReceived.Get();
        figures.bytesSent += c.bytesSent.Get();
        // Read gone first: a connection counted gone is always counted opened.
        const uint64_t gone = c.connectionsGone.Get();
        figures.connections += c.connections.Get() - gone;
    }
    figures.connectionsRefused = connectionsRefused_.load(std::memory_order_relaxed);
    figures.pendingBytes = pendingInUse_.load(std::memory_order_relaxed);
    return figures;
}

void CSimulatedServer::Forget(Shard& shard, SocketHandle socket) {
    const DeviceSlot* found = shard.bySocket.Find(socket);
    if (found == nullptr) return;
    shard.counters.connectionsGone.Add();
    const DeviceSlot slot = *found;
    DeviceRecord& device = shard.devices.At(slot);
    ReportAllLeftOut(device);
    if (hook_ != nullptr) hook_->OnDeviceGone(LoopOf(shard), device);
    pendingInUse_ -= device.budgeted;
    if (device.budgeted >= LARGE_PACKET) WakeBudgetWaiters();
    shard.devices.Erase(slot);
    shard.bySocket.Erase(socket);
}

void CSimulatedServer::KeepEntry(ServerEntry entry, ServerLogFacts facts) {
    KeepIn(CurrentShard(), std::move(entry), std::move(facts));
}

void CSimulatedServer::KeepIn(Shard* current, ServerEntry entry, ServerLogFacts facts) {
    if (current != nullptr) {
        log_.Keep(current->turn, std::move(entry), std::move(facts));
        return;
    }
    AddAlone(log_, std::move(entry), std::move(facts));
}

void CSimulatedServer::OnTurnEnd(size_t loop, TurnRelease release) {
    // The turn's large entries hold budget until written.
    if (loop < shards_.size() && !shards_[loop].turnHeld.IsEmpty()) {
        release = [this, held = std::exchange(shards_[loop].turnHeld, {}), release = std::move(release)] {
            release();
            FreeHeld(held);
        };
    }
    if (loop >= shards_.size() || shards_[loop].turn.entries.empty()) {
        release();
        return;
    }
    LogTurn& turn = shards_[loop].turn;
    const size_t size = turn.entries.size();
    log_.AddTurn(std::exchange(turn, {}), std::move(release));
    turn.entries.reserve(size);  // the next turn is likely as long: one allocation, not many
}

void CSimulatedServer::OnClientEvent(const ClientEvent& event) {
    Shard& shard = ShardOf(event);
    if (event.kind == CLIENT_CONNECTED) {
        DeviceRecord record;
        record.socket = event.socket;
        record.address = event.address;
        record.port = static_cast<uint16_t>(event.port);
        record.lastActivity = Now();
        record.connectedAt = record.lastActivity;
        const DeviceSlot slot = shard.devices.Add(std::move(record));
        shard.bySocket.Put(event.socket, slot);
        shard.counters.connections.Add();
        if (hook_ != nullptr) hook_->OnDeviceAccepted(LoopOf(shard), shard.devices.At(slot));
        return;
    }
    if (event.kind != CLIENT_DISCONNECTED && event.kind != CLIENT_STALLED && event.kind != CLIENT_EVICTED) return;
    DeviceRecord* record = Find(shard, event.socket);
    if (record == nullptr) return;  // not ours: nothing to report
    if (record->away) {
        record->goneWhileAway = event.kind;  // after the packet it sent before it went
        return;
    }
    DeviceGone(shard, *record, event.kind);
}

void CSimulatedServer::DeviceGone(Shard& shard, DeviceRecord& record, char kind) {
    const std::string addressText = AddressText(record.address, record.port);
    const bool left = kind == CLIENT_DISCONNECTED;
    const std::string_view why = left ? DEVICE_LEFT_TEXT : kind == CLIENT_EVICTED ? SILENT_EVICTED_TEXT : SEND_STALLED_TEXT;
    std::string entry =
        DeviceEntry(left ? RECEIVED_FROM_DEVICE : DROPPED_DEVICE, record.deviceId, record.address, record.port, why);
    ServerLogFacts facts;
    if (log_.WantsFacts()) facts = DeviceFacts(left, record.deviceId, record.address, record.port);
    Forget(shard, record.socket);
    KeepEntry(std::move(entry), std::move(facts));
    std::lock_guard guard(tableLock_);
    table_.RemoveRow(addressText);
}

void CSimulatedServer::OnConnectionsRefused(const RefusalReport& report) {
    connectionsRefused_.fetch_add(report.refused, std::memory_order_relaxed);
    std::string text(REFUSED_CONNECTION);
    text.append(" [").append(AddressText(report.address, report.port)).append("] -- ");
    text.append(report.descriptors ? DESCRIPTOR_LIMIT_TEXT : DEVICE_LIMIT_TEXT).append(std::to_string(report.limit));
    text.append(",本次共拒绝").append(std::to_string(report.refused)).append("个连接\r\n\r\n");
    KeepEntry(EntryOf(text));
}

void CSimulatedServer::OnClientData(const ClientEvent& event, int count) {
    Shard& shard = ShardOf(event);
    DeviceRecord* record = Find(shard, event.socket);
    if (record == nullptr || count <= 0) return;
    shard.counters.bytesReceived.Add(count);
    // On a network thread the clock is read once for all the reads of a
    // pass over the ready connections (HandleBacklog ends them), not per read.
    const Shard* current = CurrentShard();
    if (current != &shard) {
        record->lastActivity = Now();
    } else {
        if (shard.passSeconds < 0) shard.passSeconds = Now();
        record->lastActivity = shard.passSeconds;
    }
    const std::span<const uint8_t> fresh(event.data, static_cast<size_t>(count));
    // Its turn comes in HandleBacklog, TakeBack or TakeWaiting, in order.
    if (record->backlogged || record->away || record->budgetWait) {
        record->pending.insert(record->pending.end(), fresh.begin(), fresh.end());
        return;
    }
    // On a network thread a device gets a share of each turn; a transport
    // double calling on its own thread has every packet taken at once.
    const size_t share = current != nullptr ? PACKETS_PER_TURN : SIZE_MAX;
    if (TakePackets(shard, *record, share, current == &shard, fresh) == Taken::MORE) {
        record->backlogged = true;
        shard.backlog.push_back(record->socket);
        socket_.PauseReading(record->socket);  // what it sends waits in its socket meanwhile
    }
}

bool CSimulatedServer::HandleBacklog(size_t loop) {
    if (loop >= shards_.size()) return false;
    Shard& shard = shards_[loop];
    shard.passSeconds = -1;  // the pass's reads are over
    std::vector<SocketHandle> waiting;
    waiting.swap(shard.backlog);
    for (const SocketHandle socket : waiting) {
        DeviceRecord* record = Find(shard, socket);
        if (record == nullptr) continue;  // gone meanwhile
        const Taken taken = TakePackets(shard, *record, PACKETS_PER_TURN, CurrentShard() == &shard);
        if (taken == Taken::MORE) {
            shard.backlog.push_back(socket);
        } else if (taken == Taken::AWAY || taken == Taken::WAITING) {
            record->backlogged = false;  // the rest waits for TakeBack or TakeWaiting
        } else if (Find(shard, socket) != nullptr) {
            record->backlogged = false;
            socket_.ResumeReading(socket);
        }
    }
    return !shard.backlog.empty();
}

// Packet by packet by the framed length: whatever follows a whole packet is
// the start of the next one. Bytes just read that start no packet begun
// before are taken where they lie: only what is left of them is kept.
CSimulatedServer::Taken CSimulatedServer::TakePackets(Shard& shard, DeviceRecord& record, size_t share, bool onLoop,
                                                      std::span<const uint8_t> fresh) {
    const SocketHandle socket = record.socket;
    if (!record.pending.empty()) {
        record.pending.insert(record.pending.end(), fresh.begin(), fresh.end());
        fresh = {};
    }
    bool direct = !fresh.empty();
    std::span<const uint8_t> bytes = direct ? fresh : std::span<const uint8_t>(record.pending);
    size_t taken = 0;
    Taken outcome = Taken::ALL;
    // Budget is taken for whole packets only on a network thread, whose turn frees it.
    for (size_t handled = 0;; ++handled) {
        std::span<const uint8_t> rest = bytes.subspan(taken);
        const int frame = CheckFrame(rest);
        if (frame == FRAME_INCOMPLETE) break;
        if (frame == FRAME_MALFORMED) {
            std::string text(1, '[');
            text.append(AddressText(record.address, record.port)).append("]");
            text.append(MALFORMED_STREAM_TEXT).append("\r\n\r\n");
            record.pending.clear();
            KeepEntry(EntryOf(text));
            CloseDevice(MALFORMED_STREAM_REASON, LoopOf(shard), socket);
            return Taken::CLOSED;
        }
        if (handled == share) {
            outcome = Taken::MORE;
            break;
        }
        if (static_cast<size_t>(frame) >= LARGE_PACKET) {
            if (direct) {  // the worker takes its packet from what is pending
                record.pending.assign(rest.begin(), rest.end());
                bytes = rest = record.pending;
                taken = 0;
                direct = false;
            }
            const HeldAmount cost = HeldCost(static_cast<size_t>(frame));
            if (cost.bytes > maxPending_) {
                CloseForLimit(shard, record, PENDING_BUDGET_TEXT);
                return Taken::CLOSED;
            }
            if (onLoop && !TakeHeld(record, cost)) {
                record.pending.erase(record.pending.begin(), record.pending.begin() + static_cast<ptrdiff_t>(taken));
                UpdateBudget(record);
                return WaitForBudget(shard, record);
            }
            if (onLoop && SendAway(shard, record, taken, static_cast<size_t>(frame), cost)) return Taken::AWAY;
            if (onLoop) shard.turnHeld += cost;  // handled here: its entries go with this turn
        }
        if (!HandlePacket(shard, record, rest.first(static_cast<size_t>(frame)), onLoop)) return Taken::CLOSED;
        taken += static_cast<size_t>(frame);
    }
    if (direct) {
        if (taken < bytes.size()) record.pending.assign(bytes.begin() + static_cast<ptrdiff_t>(taken), bytes.end());
    } else {
        record.pending.erase(record.pending.begin(), record.pending.begin() + static_cast<ptrdiff_t>(taken));
    }
    const Taken kept = KeepWithinLimits(shard, record);
    return kept == Taken::ALL ? outcome : kept;
}

bool CSimulatedServer::HandlePacket(Shard& shard, DeviceRecord& record, std::span<const uint8_t> packet,
                                    bool onLoop) {
    ++record.packets;
    shard.counters.packets[PacketKindOf(packet[0])].Add();
    PacketRecord& read = shard.read;
    ReadPacket(packet, read, PacketSide::DEVICE);
    const uint8_t result = RecordResultCode(read, encoding_);
    // The listing is rendered only where it is shown: in the entry, or to the hook.
    // An entry with a body takes the lines, not their text.
    std::string& analysisText = shard.analysisText;
    analysisText.clear();
    shard.lines.clear();
    const bool listed = FindMessageRule(record.connected, read.messageType, result).tail != LogTail::HEX_TEXT;
    if (hook_ != nullptr || listed) AnnotateRecord(read, shard.lines, encoding_);
    if (hook_ != nullptr || (listed && !TakesBodies(packet.size()))) RenderListing(packet, shard.lines, analysisText);
    // The device ID of a first-method connect request, as the listing shows it.
    const bool connectId = read.messageType == MSG_CONNECT && read.hasDeviceId;
    const std::string connectDeviceId = connectId ? FromWireText(UpToZero(read.deviceId), encoding_) : std::string();
    return AnswerPacket(shard, record, read, result, connectDeviceId, analysisText, nullptr, onLoop);
}

bool CSimulatedServer::AnswerPacket(Shard& shard, DeviceRecord& record, const PacketRecord& read, uint8_t result,
                                    const std::string& connectDeviceId, std::string_view listing, MadeEntries* made,
                                    bool onLoop) {
    const size_t loop = LoopOf(shard);
    AnswerDecision decision;
    if (hook_ != nullptr) decision = hook_->OnPacket(PacketSeen{loop, record, read, connectDeviceId, result, listing});
    // A connect the hook refuses is handled as a refused one, its code the reason.
    const bool refused = decision.refuseCode != 0 && !record.connected && read.messageType == MSG_CONNECT && result == 0;
    if (refused) result = decision.refuseCode;
    const MessageRule& rule = FindMessageRule(record.connected, read.messageType, result);
    const SharedBytes* away = made != nullptr ? &made->packet : nullptr;
    Answering packet{shard, record, read, connectDeviceId, decision, refused, result, rule,
                     Recipient{loop, record.socket, decision.shapeAnswer}, made, away, onLoop};
    // A refusal that leaves the device open may come at will: its entries are limited.
    const bool shown = rule.answer != Answer::REFUSE_CONNECT || rule.close != CloseWith::KEEP_OPEN ||
                       ShowRepeat(shard, record, RepeatKind::RULE_REFUSAL);
    PacketEntry entry = shown ? MakePacketEntry(packet, listing) : PacketEntry{};
    switch (rule.answer) {
        case Answer::ACCEPT_CONNECT: AcceptConnect(packet); break;
        case Answer::REFUSE_CONNECT: RefuseConnect(packet); break;
        case Answer::PING: SendPingResponse(packet.answer); break;
        case Answer::SAVE_DATA: AnswerSave(packet); break;
        case Answer::NO_ANSWER: break;
    }
    const bool kept = !CloseForRule(packet) && !CloseForHook(packet);
    if (shown) KeepIn(onLoop ? &shard : nullptr, std::move(entry.entry), std::move(entry.facts));
    return kept;
}

// Made now: the record and the packet may be gone when the entry is kept.
CSimulatedServer::PacketEntry CSimulatedServer::MakePacketEntry(Answering& packet, std::string_view listing) {
    const MessageRule& rule = packet.rule;
    const DeviceRecord& record = packet.record;
    const std::span<const uint8_t> bytes = packet.read.bytes;
    const std::string& shownId = rule.shownId == ShownDeviceId::CONNECT_FIELD ? packet.connectDeviceId : record.deviceId;
    PacketEntry kept;
    if (log_.WantsFacts()) {
        kept.facts = ReceivedFacts(shownId, record.address, record.port, bytes,
                                   packet.made != nullptr ? &packet.made->packet : nullptr);
    }
    // What the worker made stands if it foresaw this very rule for this very device state.
    if (packet.made != nullptr && (packet.made->rule != &rule || packet.made->connected != record.connected ||
                                   packet.made->deviceId != record.deviceId)) {
        packet.made = nullptr;
    }
    if (packet.made != nullptr) {
        kept.entry = std::move(packet.made->entry);
        return kept;
    }
    // A large packet's entry keeps the packet as its body. A listing needs its
    // lines, at hand for a packet handled here; the worker's went into what it
    // made, which did not stand: its text is taken then.
    if (TakesBodies(bytes.size()) && (rule.tail == LogTail::HEX_TEXT || packet.away == nullptr)) {
        std::vector<ListingLine> lines;
        if (rule.tail != LogTail::HEX_TEXT) lines = packet.shard.lines;
        kept.entry = StreamedReceivedEntry(rule, shownId, record.address, record.port, BodyPacket(packet),
                                           logDataLimit_, std::move(lines));
        return kept;
    }
    // In one piece: the shown ID may grow by escapes, then the string grows once more.
    const size_t tail = rule.tail == LogTail::HEX_TEXT ? ShownHexTextRoom(bytes.size(), logDataLimit_) : listing.size();
    kept.entry.text.reserve(STAMP_SIZE + RECEIVED_FROM_DEVICE.size() + shownId.size() + record.address.size() +
                            rule.what.size() + tail + 32);
    MakeReceivedEntry(kept.entry.text, rule, shownId, record.address, record.port, bytes, logDataLimit_,
                      [&](std::string& out) { out += listing; });
    return kept;
}

const SharedBytes& CSimulatedServer::BodyPacket(const Answering& packet) {
    if (packet.away != nullptr) return *packet.away;
    if (packet.copied.empty()) packet.copied = SharedBytes::CopyOf(packet.read.bytes);
    return packet.copied;
}

void CSimulatedServer::AcceptConnect(const Answering& packet) {
    DeviceRecord& record = packet.record;
    record.connected = true;
    record.deviceId = packet.connectDeviceId;
    SetWireDeviceId(record, UpToZero(packet.read.deviceId));
    {
        std::lock_guard guard(tableLock_);
        const int row = table_.AddRow(AddressText(record.address, record.port), packet.answer.loop);
        table_.SetDeviceId(row, record.deviceId);
        table_.SelectRow(row);
    }
    SendConnectResponse(CONNECT_RETURN_ACCEPTED, packet.answer);
}

void CSimulatedServer::RefuseConnect(const Answering& packet) {
    packet.shard.counters.connectRefusals.Add();
    SendConnectResponse(packet.refused ? packet.decision.refuseCode : ConnectReturnCodeFor(packet.result),
                        packet.answer);
}

void CSimulatedServer::AnswerSave(const Answering& packet) {
    if (packet.read.messageNumber) SendSaveDataResponse(*packet.read.messageNumber, packet.answer);
    ForwardSave(packet);
}

// The save data as it would be forwarded to the device it names: shown, never
// sent (ForwardImageEntry); the worker's entry when it made one.
void CSimulatedServer::ForwardSave(const Answering& packet) {
    if (MadeEntries* made = packet.made) {
        if (!made->forwardEntry.IsEmpty()) {
            KeepEntry(std::move(made->forwardEntry), ImageFacts(made->forwardTarget, std::move(made->forwardImage)));
        }
        return;
    }
    if (!packet.read.hasDeviceId) return;
    const std::string target = FromWireText(UpToZero(packet.read.deviceId), encoding_);
    if (target.empty()) return;
    if (TakesBodies(packet.read.bytes.size())) {
        ServerEntry entry =
            StreamedForwardEntry(WireDeviceId(packet.record), packet.read, target, logDataLimit_, BodyPacket(packet));
        if (!entry.IsEmpty()) KeepEntry(std::move(entry));
        return;
    }
    const bool naming = log_.WantsFacts();
    SharedBytes image;
    std::string entry =
        ForwardImageEntry(WireDeviceId(packet.record), packet.read, target, logDataLimit_, naming ? &image : nullptr);
    if (!entry.empty()) KeepEntry(std::move(entry), naming ? ImageFacts(target, std::move(image)) : ServerLogFacts{});
}

bool CSimulatedServer::CloseForRule(const Answering& packet) {
    const uint8_t reason = CloseReasonFor(packet.rule, packet.read.messageType, packet.result);
    if (reason == 0) return false;
    CloseDevice(reason, packet.answer.loop, packet.answer.socket);
    return true;
}

// Once the rule kept the device open.
bool CSimulatedServer::CloseForHook(const Answering& packet) {
    if (!packet.decision.close) return false;
    if (packet.decision.closeReason != 0) {
        CloseDevice(packet.decision.closeReason, packet.answer.loop, packet.answer.socket);
    } else {
        DropDevice(packet.answer.loop, packet.answer.socket);
    }
    return true;
}

namespace {

// The forward image's entry up to its hex text.
std::string ForwardEntryHead(std::string_view target) {
    std::string entry(STAMP_SIZE, ' ');
    entry.append(SENT_TO_DEVICE);
    AppendShownText(entry, target);
    entry.append("\r\n");
    return entry;
}

// Flags 0x80, the sender's device ID and the data type, with the remaining
// length of those and the payload: the image up to the payload.
PacketPtr StartForwardImage(std::string_view sender, const PacketRecord& save) {
    return StartSaveData(static_cast<uint32_t>(save.payload.size()), sender, 0, save.dataType);
}

}  // namespace

// The image's start, then the payload exactly as received.
std::string ForwardImageEntry(std::string_view sender, const PacketRecord& save, std::string_view target,
                              size_t dataLimit, SharedBytes* shared) {
    PacketPtr image = StartForwardImage(sender, save);
    if (!image) return {};
    WriteBytes(*image, save.payload);
    std::string entry = ForwardEntryHead(target);
    AppendShownHexText(entry, PacketBytes(*image), dataLimit);
    entry += "\r\n\r\n\r\n";
    if (shared != nullptr) *shared = SharedBytesOf(std::move(image));
    return entry;
}

ServerEntry StreamedForwardEntry(std::string_view sender, const PacketRecord& save, std::string_view target,
                                 size_t dataLimit, const SharedBytes& packet) {
    const PacketPtr image = StartForwardImage(sender, save);
    if (!image) return {};
    std::vector<SharedBytes> parts{SharedBytes::CopyOf(PacketBytes(*image))};
    if (!save.payload.empty()) {
        parts.push_back(packet.Sub(static_cast<size_t>(save.payload.data() - save.bytes.data()), save.payload.size()));
    }
    return {ForwardEntryHead(target), ShownHexBody(std::move(parts), dataLimit, "\r\n\r\n\r\n")};
}

void CSimulatedServer::Send(std::span<const uint8_t> bytes, const Recipient& to) {
    if (hook_ != nullptr && hook_->OnSend(to.loop, to.socket, bytes, to.shaped)) return;
    ServerCounters& counters = shards_[to.loop].counters;
    const int sent = socket_.SendTo(to.socket, bytes);
    if (sent >= 0) {
        counters.bytesSent.Add(static_cast<int64_t>(bytes.size()));
        if (IsAnswer(bytes)) counters.answers.Add();
        return;
    }
    if (sent != SEND_FAILED) return;
    // Not queued (what waits for the device is full): said, not passed over.
    if (IsAnswer(bytes)) counters.answersDropped.Add();
    DeviceRecord* record = Find(shards_[to.loop], to.socket);
    if (record == nullptr || !ShowRepeat(shards_[to.loop], *record, RepeatKind::ANSWER_NOT_QUEUED)) return;
    std::string entry(STAMP_SIZE, ' ');
    AppendDeviceLogLine(entry, SENT_TO_DEVICE, record->deviceId, record->address, record->port, ANSWER_NOT_QUEUED_TEXT);
    entry.append("\r\n");
    AppendShownHexText(entry, bytes, logDataLimit_);
    entry.append("\r\n\r\n\r\n");
    ServerLogFacts facts;
    if (log_.WantsFacts()) {
        facts = DeviceFacts(false, record->deviceId, record->address, record->port, SharedBytes::CopyOf(bytes));
    }
    KeepEntry(std::move(entry), std::move(facts));
}

void CSimulatedServer::SendConnectResponse(uint8_t returnCode, const Recipient& to) {
    if (const PacketPtr packet = PacketConnectResponse(returnCode)) Send(PacketBytes(*packet), to);
}

void CSimulatedServer::SendPingResponse(const Recipient& to) {
    // Always the same bytes: built once, not per ping.
    static const std::vector<uint8_t> response = [] {
        const PacketPtr packet = PacketPingResponse();
        return packet ? std::vector<uint8_t>(PacketBytes(*packet).begin(), PacketBytes(*packet).end())
                      : std::vector<uint8_t>();
    }();
    if (!response.empty()) Send(response, to);
}

void CSimulatedServer::SendSaveDataResponse(int messageNumber, const Recipient& to) {
    if (const PacketPtr packet = PacketSaveDataResponse(static_cast<uint16_t>(messageNumber & 0xFFFF))) {
        Send(PacketBytes(*packet), to);
    }
}

void CSimulatedServer::CloseDevice(uint8_t reason, size_t loop, SocketHandle socket) {
    if (reason == 0) return;
    if (const PacketPtr packet = PacketClose(reason)) Send(PacketBytes(*packet), Recipient{loop, socket});
    DropDevice(loop, socket);
}

void CSimulatedServer::DropDevice(size_t loop, SocketHandle socket) {
    socket_.CloseClient(socket);
    Shard& shard = shards_[loop];
    const DeviceRecord* record = Find(shard, socket);
    if (record == nullptr) return;
    shard.counters.closes.Add();
    const std::string addressText = AddressText(record->address, record->port);
    Forget(shard, socket);
    std::lock_guard guard(tableLock_);
    table_.RemoveRow(addressText);
}

void CSimulatedServer::ClearDevices() {
    for (Shard& shard : shards_) {
        shard.devices.clear();
        shard.bySocket.Clear();
        shard.turn = {};
        shard.passSeconds = -1;
    }
    pendingInUse_ = 0;
    std::lock_guard guard(tableLock_);
    table_.ClearRows();
}

size_t CSimulatedServer::RowLoop(int row) {
    std::lock_guard guard(tableLock_);
    // The sign is tested before the cast, which would turn -1 into a huge index. A row that does
    // not exist gives loop 0.
    if (row < 0 || static_cast<size_t>(row) >= table_.RowCount()) return 0;
    return table_.Row(static_cast<size_t>(row)).loop;
}

}  // namespace jrv
