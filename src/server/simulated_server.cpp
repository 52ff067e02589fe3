#include "server/simulated_server.h"

#include <algorithm>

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

// The packet whose answer the calling thread is sending: its loop, and whether
// the hook shapes the answer.
thread_local int answeringLoop = -1;
thread_local bool shapingAnswer = false;

struct Answering {
    explicit Answering(int loop) { answeringLoop = loop; }
    ~Answering() {
        answeringLoop = -1;
        shapingAnswer = false;
    }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;
};

}  // namespace

CSimulatedServer::CSimulatedServer(CDeviceTransport& socket, WireEncoding encoding, ServerClock clock)
    : socket_(socket),
      encoding_(encoding),
      clock_(std::move(clock)),
      log_(clock_),
      shards_(std::max<size_t>(socket.LoopCount(), 1)) {}

int64_t CSimulatedServer::Now() const { return SecondsSinceEpoch(clock_()); }

CSimulatedServer::Shard* CSimulatedServer::CurrentShard() {
    const int loop = socket_.CurrentLoop();
    return loop >= 0 && static_cast<size_t>(loop) < shards_.size() ? &shards_[static_cast<size_t>(loop)] : nullptr;
}

CSimulatedServer::Shard& CSimulatedServer::ShardOf(const ClientEvent& event) {
    return shards_[event.loop < shards_.size() ? event.loop : 0];
}

DeviceRecord* CSimulatedServer::Find(Shard& shard, SocketHandle socket) {
    const DeviceList::iterator* found = shard.bySocket.Find(socket);
    return found == nullptr ? nullptr : &**found;
}

// On a network thread only its own devices; elsewhere (one owner thread for all) any.
DeviceRecord* CSimulatedServer::Find(SocketHandle socket) {
    if (Shard* shard = CurrentShard()) return Find(*shard, socket);
    for (Shard& shard : shards_) {
        if (DeviceRecord* record = Find(shard, socket)) return record;
    }
    return nullptr;
}

void CSimulatedServer::Forget(Shard& shard, SocketHandle socket) {
    const DeviceList::iterator* found = shard.bySocket.Find(socket);
    if (found == nullptr) return;
    const DeviceList::iterator device = *found;
    if (hook_ != nullptr) hook_->OnDeviceGone(static_cast<size_t>(&shard - shards_.data()), *device);
    pendingInUse_ -= device->budgeted;
    shard.devices.erase(device);
    shard.bySocket.Erase(socket);
}

void CSimulatedServer::Forget(SocketHandle socket) {
    if (Shard* shard = CurrentShard()) return Forget(*shard, socket);
    for (Shard& shard : shards_) Forget(shard, socket);
}

void CSimulatedServer::Log(std::string_view text, ServerLogFacts facts) { KeepEntry(log_.MakeEntry(text), std::move(facts)); }

void CSimulatedServer::LogStamped(std::string entry, ServerLogFacts facts) {
    log_.StampEntry(entry);
    KeepEntry(std::move(entry), std::move(facts));
}

void CSimulatedServer::KeepEntry(std::string entry, ServerLogFacts facts) {
    if (Shard* shard = CurrentShard()) {
        shard->entries.push_back(std::move(entry));
        if (log_.WantsFacts()) KeepFacts(shard->facts, shard->entries.size(), std::move(facts));
        return;
    }
    log_.AddEntry(std::move(entry), std::move(facts));
}

void CSimulatedServer::OnTurnEnd(size_t loop, TurnRelease release) {
    if (loop >= shards_.size() || shards_[loop].entries.empty()) {
        release();
        return;
    }
    std::vector<std::string> entries;
    entries.swap(shards_[loop].entries);
    shards_[loop].entries.reserve(entries.size());  // the next turn is likely as long: one allocation, not many
    std::vector<ServerLogFacts> facts;
    facts.swap(shards_[loop].facts);
    if (shards_[loop].largeEntries) {
        shards_[loop].largeEntries = false;
        AddEntriesApart(std::move(entries), std::move(facts), std::move(release));
        return;
    }
    log_.AddEntries(std::move(entries), std::move(facts), std::move(release));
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
        shard.devices.push_back(std::move(record));
        shard.bySocket.Put(event.socket, std::prev(shard.devices.end()));
        if (hook_ != nullptr) hook_->OnDeviceAccepted(static_cast<size_t>(&shard - shards_.data()), shard.devices.back());
        return;
    }
    if (event.kind != CLIENT_DISCONNECTED && event.kind != CLIENT_STALLED) return;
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
    std::string text = kind == CLIENT_DISCONNECTED
                           ? DeviceLogLine(RECEIVED_FROM_DEVICE, record.deviceId, record.address, record.port,
                                           DEVICE_LEFT_TEXT)
                           : DeviceLogLine(DROPPED_DEVICE, record.deviceId, record.address, record.port,
                                           SEND_STALLED_TEXT);
    text += "\r\n\r\n";
    ServerLogFacts facts;
    if (log_.WantsFacts()) facts = DeviceFacts(kind == CLIENT_DISCONNECTED, record.deviceId, record.address, record.port);
    Forget(shard, record.socket);
    Log(text, std::move(facts));
    std::lock_guard guard(tableLock_);
    table_.RemoveRow(addressText);
}

void CSimulatedServer::OnConnectionsRefused(const RefusalReport& report) {
    std::string text(REFUSED_CONNECTION);
    text.append(" [").append(AddressText(report.address, report.port)).append("] -- ");
    text.append(report.descriptors ? DESCRIPTOR_LIMIT_TEXT : DEVICE_LIMIT_TEXT).append(std::to_string(report.limit));
    text.append(",本次共拒绝").append(std::to_string(report.refused)).append("个连接\r\n\r\n");
    Log(text);
}

void CSimulatedServer::OnClientData(const ClientEvent& event, int count) {
    Shard& shard = ShardOf(event);
    DeviceRecord* record = Find(shard, event.socket);
    if (record == nullptr || count <= 0) return;
    record->lastActivity = Now();
    const std::span<const uint8_t> fresh(event.data, static_cast<size_t>(count));
    if (record->backlogged || record->away) {  // its turn comes in HandleBacklog or TakeBack, in order
        record->pending.insert(record->pending.end(), fresh.begin(), fresh.end());
        return;
    }
    // On a network thread a device gets a share of each turn; one owner
    // thread for all (the window, a double) takes every packet at once.
    const bool shared = CurrentShard() != nullptr;
    if (TakePackets(shard, *record, shared ? PACKETS_PER_TURN : SIZE_MAX, fresh) == Taken::MORE) {
        record->backlogged = true;
        shard.backlog.push_back(record->socket);
        socket_.PauseReading(record->socket);  // what it sends waits in its socket meanwhile
    }
}

bool CSimulatedServer::HandleBacklog(size_t loop) {
    if (loop >= shards_.size()) return false;
    Shard& shard = shards_[loop];
    std::vector<SocketHandle> waiting;
    waiting.swap(shard.backlog);
    for (const SocketHandle socket : waiting) {
        DeviceRecord* record = Find(shard, socket);
        if (record == nullptr) continue;  // gone meanwhile
        const Taken taken = TakePackets(shard, *record, PACKETS_PER_TURN);
        if (taken == Taken::MORE) {
            shard.backlog.push_back(socket);
        } else if (taken == Taken::AWAY) {
            record->backlogged = false;  // the rest waits for TakeBack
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
CSimulatedServer::Taken CSimulatedServer::TakePackets(Shard& shard, DeviceRecord& record, size_t share,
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
    for (size_t handled = 0;; ++handled) {
        std::span<const uint8_t> rest = bytes.subspan(taken);
        const int frame = CheckFrame(rest);
        if (frame == FRAME_INCOMPLETE) break;
        if (frame == FRAME_MALFORMED) {
            std::string text(1, '[');
            text.append(AddressText(record.address, record.port)).append("]");
            text.append(MALFORMED_STREAM_TEXT).append("\r\n\r\n");
            record.pending.clear();
            Log(text);
            CloseDevice(MALFORMED_STREAM_REASON, socket);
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
            if (SendAway(shard, record, taken, static_cast<size_t>(frame))) return Taken::AWAY;
        }
        if (!HandlePacket(shard, record, rest.first(static_cast<size_t>(frame)))) return Taken::CLOSED;
        taken += static_cast<size_t>(frame);
    }
    if (direct) {
        if (taken < bytes.size()) record.pending.assign(bytes.begin() + static_cast<ptrdiff_t>(taken), bytes.end());
    } else {
        record.pending.erase(record.pending.begin(), record.pending.begin() + static_cast<ptrdiff_t>(taken));
    }
    if (!KeepWithinLimits(record)) return Taken::CLOSED;
    return outcome;
}

bool CSimulatedServer::HandlePacket(Shard& shard, DeviceRecord& record, std::span<const uint8_t> packet) {
    ++record.packets;
    PacketRecord& read = shard.read;
    ReadPacket(packet, read, PacketSide::DEVICE);
    const uint8_t result = RecordResultCode(read, encoding_);
    // The listing is rendered only where it is shown: in the entry, or to the hook.
    std::string& analysisText = shard.analysisText;
    analysisText.clear();
    if (hook_ != nullptr || FindMessageRule(record.connected, read.messageType, result).tail != LogTail::HEX_TEXT) {
        AnnotateRecord(read, shard.lines, encoding_);
        RenderListing(packet, shard.lines, analysisText);
    }
    // The device ID of a first-method connect request, as the listing shows it.
    const bool connectId = read.messageType == MSG_CONNECT && read.hasDeviceId;
    const std::string connectDeviceId = connectId ? FromWireText(UpToZero(read.deviceId), encoding_) : std::string();
    return AnswerPacket(shard, record, read, result, connectDeviceId, analysisText, nullptr);
}

bool CSimulatedServer::AnswerPacket(Shard& shard, DeviceRecord& record, const PacketRecord& read, uint8_t result,
                                    const std::string& connectDeviceId, std::string_view listing, MadeEntries* made) {
    const std::span<const uint8_t> packet = read.bytes;
    const Answering answering(static_cast<int>(&shard - shards_.data()));
    AnswerDecision decision;
    if (hook_ != nullptr) {
        decision = hook_->OnPacket(PacketSeen{static_cast<size_t>(&shard - shards_.data()), record, read,
                                              connectDeviceId, result, listing});
    }
    // A connect the hook refuses is handled as a refused one, its code the reason.
    const bool refused = decision.refuseCode != 0 && !record.connected && read.messageType == MSG_CONNECT && result == 0;
    if (refused) result = decision.refuseCode;
    const MessageRule& rule = FindMessageRule(record.connected, read.messageType, result);
    const SocketHandle socket = record.socket;

    const std::string& shownId = rule.shownId == ShownDeviceId::CONNECT_FIELD ? connectDeviceId : record.deviceId;
    ServerLogFacts facts;  // made now: the record and the packet may be gone when the entry is logged
    if (log_.WantsFacts()) {
        facts = ReceivedFacts(shownId, record.address, record.port, packet, made != nullptr ? &made->packet : nullptr);
    }
    // What the worker made stands if it foresaw this very rule for this very device state.
    if (made != nullptr &&
        (made->rule != &rule || made->connected != record.connected || made->deviceId != record.deviceId)) {
        made = nullptr;
    }
    std::string entry;  // made in one piece, room left for its stamp
    if (made == nullptr) {
        const size_t tail = rule.tail == LogTail::HEX_TEXT ? HexTextRoom(packet.size()) : listing.size();
        // The shown ID may grow by escapes; then the string grows once more.
        entry.reserve(CServerLog::STAMP_SIZE + RECEIVED_FROM_DEVICE.size() + shownId.size() +
                      record.address.size() + rule.what.size() + tail + 32);
        entry.assign(CServerLog::STAMP_SIZE, ' ');
        AppendReceivedText(entry, rule, shownId, record.address, record.port, packet,
                           [&](std::string& out) { out += listing; });
        entry += "\r\n";
    }
    auto logPacket = [&] {
        if (made != nullptr) {
            LogMade(std::move(made->entry), std::move(facts));
        } else {
            LogStamped(std::move(entry), std::move(facts));
        }
    };

    shapingAnswer = decision.shapeAnswer;
    switch (rule.answer) {
        case Answer::ACCEPT_CONNECT: {
            record.connected = true;
            record.deviceId = connectDeviceId;
            record.wireDeviceId = UpToZero(read.deviceId);
            {
                std::lock_guard guard(tableLock_);
                const int row = table_.AddRow(AddressText(record.address, record.port),
                                              static_cast<size_t>(&shard - shards_.data()));
                table_.SetDeviceId(row, record.deviceId);
                table_.SelectRow(row);
            }
            SendConnectResponse(CONNECT_RETURN_ACCEPTED, socket);
            break;
        }
        case Answer::REFUSE_CONNECT:
            SendConnectResponse(refused ? decision.refuseCode : ConnectReturnCodeFor(result), socket);
            break;
        case Answer::PING:
            SendPingResponse(socket);
            break;
        case Answer::SAVE_DATA:
            if (read.messageNumber) SendSaveDataResponse(*read.messageNumber, socket);
            if (made != nullptr) {
                if (!made->forwardEntry.empty()) {
                    LogMade(std::move(made->forwardEntry), ImageFacts(made->forwardTarget, std::move(made->forwardImage)));
                }
            } else if (read.hasDeviceId) {
                const std::string target = FromWireText(UpToZero(read.deviceId), encoding_);
                if (!target.empty()) LogForwardImage(record, read, target);
            }
            break;
        case Answer::NO_ANSWER:
            break;
    }
    shapingAnswer = false;

    uint8_t reason = 0;
    if (rule.close == CloseWith::RESULT_CODE) reason = result;
    if (rule.close == CloseWith::MESSAGE_TYPE_REASON) reason = CloseReasonBeforeConnect(read.messageType);
    CloseDevice(reason, socket);  // the record and the packet are gone after this when reason is not 0
    if (reason == 0 && decision.close) {
        reason = decision.closeReason;
        if (reason != 0) {
            CloseDevice(reason, socket);
        } else {
            DropDevice(socket);
        }
        logPacket();
        return false;
    }
    logPacket();
    return reason == 0;
}

// The save data as it would be forwarded to its destination: flags 0x80, the
// sender's device ID, the data type and the payload exactly as received, with
// its remaining length computed from those parts. Shown, never sent.
void CSimulatedServer::LogForwardImage(const DeviceRecord& record, const PacketRecord& save,
                                       std::string_view target) {
    SharedBytes image;
    const std::string text = ForwardImageText(record.wireDeviceId, save, target, log_.WantsFacts() ? &image : nullptr);
    if (!text.empty()) Log(text, log_.WantsFacts() ? ImageFacts(target, std::move(image)) : ServerLogFacts{});
}

std::string ForwardImageText(std::string_view sender, const PacketRecord& save, std::string_view target,
                             SharedBytes* shared) {
    PacketPtr image = StartSaveData(static_cast<uint32_t>(save.payload.size()), sender, 0, save.dataType);
    if (!image) return {};
    WriteBytes(*image, save.payload);
    std::string text(SENT_TO_DEVICE);
    AppendShownText(text, target);
    text.append("\r\n");
    AppendHexText(text, PacketBytes(*image));
    text += "\r\n\r\n";
    if (shared != nullptr) *shared = SharedBytesOf(std::move(image));
    return text;
}

void CSimulatedServer::Send(std::span<const uint8_t> bytes, SocketHandle socket) {
    if (hook_ != nullptr) {
        const Shard* shard = CurrentShard();
        const int loop = answeringLoop >= 0 ? answeringLoop : shard != nullptr ? static_cast<int>(shard - shards_.data()) : 0;
        if (hook_->OnSend(static_cast<size_t>(loop), socket, bytes, shapingAnswer)) return;
    }
    if (socket_.SendTo(socket, bytes) != SEND_FAILED) return;
    // Not queued (what waits for the device is full): said, not passed over.
    if (const DeviceRecord* record = Find(socket)) {
        std::string text = DeviceLogLine(SENT_TO_DEVICE, record->deviceId, record->address, record->port,
                                         ANSWER_NOT_QUEUED_TEXT);
        text.append("\r\n");
        AppendHexText(text, bytes);
        text.append("\r\n\r\n");
        LogNaming(text, [&] {
            return DeviceFacts(false, record->deviceId, record->address, record->port, SharedBytes::CopyOf(bytes));
        });
    }
}

void CSimulatedServer::SendConnectResponse(uint8_t returnCode, SocketHandle socket) {
    if (const PacketPtr packet = PacketConnectResponse(returnCode)) Send(PacketBytes(*packet), socket);
}

void CSimulatedServer::SendPingResponse(SocketHandle socket) {
    // Always the same bytes: built once, not per ping.
    static const std::vector<uint8_t> response = [] {
        const PacketPtr packet = PacketPingResponse();
        return packet ? std::vector<uint8_t>(PacketBytes(*packet).begin(), PacketBytes(*packet).end())
                      : std::vector<uint8_t>();
    }();
    if (!response.empty()) Send(response, socket);
}

void CSimulatedServer::SendSaveDataResponse(int messageNumber, SocketHandle socket) {
    if (const PacketPtr packet = PacketSaveDataResponse(static_cast<uint16_t>(messageNumber & 0xFFFF))) {
        Send(PacketBytes(*packet), socket);
    }
}

void CSimulatedServer::CloseDevice(uint8_t reason, SocketHandle socket) {
    if (reason == 0) return;
    if (const PacketPtr packet = PacketClose(reason)) Send(PacketBytes(*packet), socket);
    DropDevice(socket);
}

void CSimulatedServer::DropDevice(SocketHandle socket) {
    socket_.CloseClient(socket);
    const DeviceRecord* record = Find(socket);
    if (record == nullptr) return;
    const std::string addressText = AddressText(record->address, record->port);
    Forget(socket);
    std::lock_guard guard(tableLock_);
    table_.RemoveRow(addressText);
}

void CSimulatedServer::ClearDevices() {
    for (Shard& shard : shards_) {
        shard.devices.clear();
        shard.bySocket.Clear();
        shard.entries.clear();
        shard.facts.clear();
    }
    pendingInUse_ = 0;
    std::lock_guard guard(tableLock_);
    table_.ClearRows();
}

size_t CSimulatedServer::RowLoop(int row) {
    std::lock_guard guard(tableLock_);
    if (row < 0 || static_cast<size_t>(row) >= table_.RowCount()) return 0;
    return table_.Row(static_cast<size_t>(row)).loop;
}

}  // namespace jrv
