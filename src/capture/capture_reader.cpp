// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/capture_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capture/connect_recognition.h"
#include "codec/frame.h"

namespace jrv {

namespace {

// Both ends of a connection, the lower end first, so both directions find it.
using ConnectionKey = std::array<uint8_t, 37>;

// Hashes all 37 bytes and the map compares them all, so a key may not contain an unset byte.
struct KeyHash {
    size_t operator()(const ConnectionKey& key) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    }
};

// Writes one end as 18 bytes: 16 of address, then the port with its high byte first.
void PutEnd(uint8_t* at, const IpAddress& address, uint16_t port) {
    std::memcpy(at, address.bytes.data(), 16);
    at[16] = static_cast<uint8_t>(port >> 8);
    at[17] = static_cast<uint8_t>(port);
}

// The key is one byte for the IP version and two ends of 18 bytes, 37 in all. The version byte
// keeps an IPv4 and an IPv6 connection with equal address bytes apart.
ConnectionKey KeyOf(const TcpSegment& segment) {
    ConnectionKey key{};
    key[0] = segment.source.v6 ? 1 : 0;
    uint8_t a[18], b[18];
    PutEnd(a, segment.source, segment.sourcePort);
    PutEnd(b, segment.destination, segment.destinationPort);
    // A segment from A to B and its answer from B to A get the same key, because the order depends
    // on the bytes and not on who sent them.
    const bool sourceFirst = std::memcmp(a, b, sizeof a) < 0;
    std::memcpy(key.data() + 1, sourceFirst ? a : b, 18);
    std::memcpy(key.data() + 19, sourceFirst ? b : a, 18);
    return key;
}

// One direction of a connection. Offsets count the direction's bytes from its
// first (the byte after the SYN); nextSeq is the sequence number at `offset`.
struct Direction {
    bool started = false;
    bool cutting = true;
    bool finSeen = false;
    uint32_t isn = 0;
    uint32_t nextSeq = 0;
    uint64_t offset = 0;  // bytes delivered in order; once cutting stopped, the furthest seen
    uint64_t uncut = 0;   // captured bytes that were not cut into packets
    uint64_t finOffset = 0;
    // The furthest offset the peer acknowledged. A capture may show an
    // acknowledgement before the data it acknowledges (a gateway, `-i any`):
    // bytes acknowledged but not seen are lost only once the stream ends
    // without them, or once too much waits behind them.
    uint64_t acked = 0;
    bool finAcked = false;
    std::map<uint64_t, std::vector<uint8_t>> held;  // out-of-order bytes by offset
    // The sum of the sizes in held. It and Impl::totalHeld must change together, since both are
    // tested against limits.
    size_t heldBytes = 0;
    // Ends at offset, so its first byte lies at offset - pending.size().
    std::vector<uint8_t> pending;  // delivered, not yet a whole packet

    // The offset of a sequence number near nextSeq.
    int64_t OffsetOf(uint32_t seq) const {
        return static_cast<int64_t>(offset) + static_cast<int32_t>(seq - nextSeq);
    }
    // Once its FIN is acknowledged, nothing more of the direction can come.
    bool Done() const { return finSeen && (!cutting || offset >= finOffset || finAcked); }
};

// A connection on another port whose handshake was seen and whose client has
// sent nothing yet: its segments so far, without payload, to be replayed once
// its first bytes tell that it speaks JRV.
struct Candidate {
    IpAddress client;
    uint16_t clientPort = 0;
    uint32_t clientIsn = 0;
    std::vector<std::pair<int64_t, TcpSegment>> handshake;
};
constexpr size_t HANDSHAKE_KEPT = 4;

struct Stream {
    uint32_t number = 0;
    IpAddress deviceAddress;
    uint16_t devicePort = 0;
    std::string deviceText;
    std::string cloudText;
    // Index 0 is device to cloud and 1 is cloud to device. The index is cast to CaptureDirection,
    // so the two orders must agree.
    std::array<Direction, 2> directions;
    bool reported = true;  // false for the streams SetOnlyStream leaves out
};

}  // namespace

std::string_view DirectionText(CaptureDirection direction) {
    return direction == CaptureDirection::FROM_DEVICE ? "设备→云" : "云→设备";
}

std::string NoteText(const CaptureNote& note) {
    const std::string position = std::to_string(note.position);
    const std::string size = std::to_string(note.size);
    switch (note.kind) {
        case NoteKind::MID_STREAM:
            return "抓包从连接中途开始,此方向的开头不在抓包中: 其字节不切分为包";
        case NoteKind::GAP:
            return "抓包缺失" + (note.size > 0 ? size + "字节" : std::string("字节")) + " (自第" + position +
                   "字节起): 此方向此后不再切分";
        case NoteKind::NOT_JRV:
            return "第" + position + "字节起不符合JRV协议 (剩余长度超过四个字节): 此方向此后不再切分";
        case NoteKind::INCOMPLETE_END:
            return "此方向结束于一个不完整的包: 末尾" + size + "字节 (自第" + position + "字节起)";
        case NoteKind::TRUNCATED_FILE:
            return "抓包文件被截断: 其后的内容无法读取";
    }
    return {};
}

struct CCaptureReader::Impl {
    Impl(uint16_t port, CaptureEvents handlers) : jrvPort(port), events(std::move(handlers)) {}

    const uint16_t jrvPort;
    const CaptureEvents events;
    int64_t onlyStream = NO_STREAM;
    CaptureTotals totals;
    size_t totalHeld = 0;  // out-of-order bytes of all directions
    uint32_t nextNumber = 0;
    std::unordered_map<ConnectionKey, std::unique_ptr<Stream>, KeyHash> streams;
    std::unordered_set<ConnectionKey, KeyHash> closed;
    std::deque<ConnectionKey> closedOrder;
    bool recogniseAnyPort = false;
    std::unordered_map<ConnectionKey, Candidate, KeyHash> candidates;
    std::deque<ConnectionKey> candidateOrder;  // oldest first; may name candidates gone since

    void Note(const Stream& stream, int side, int64_t time, NoteKind kind, uint64_t position, uint64_t size) {
        CaptureNote note;
        note.timeMicros = time;
        note.stream = stream.number;
        note.direction = static_cast<CaptureDirection>(side);
        note.kind = kind;
        note.position = position;
        note.size = size;
        // Counted before the handler is looked at, so the totals are right without one. Emit does
        // the same for packets.
        ++totals.notes;
        if (events.note) events.note(note);
    }

    void Emit(const Stream& stream, int side, int64_t time, std::span<const uint8_t> bytes) {
        const bool fromDevice = side == 0;
        ++(fromDevice ? totals.fromDevice : totals.fromCloud);
        if (!events.packet) return;
        CapturedPacket packet;
        packet.timeMicros = time;
        packet.stream = stream.number;
        packet.direction = static_cast<CaptureDirection>(side);
        packet.source = fromDevice ? stream.deviceText : stream.cloudText;
        packet.destination = fromDevice ? stream.cloudText : stream.deviceText;
        // A view into the segment or into pending, both of which change after the call: a handler
        // must copy what it wants to keep.
        packet.bytes = bytes;
        events.packet(packet);
    }

    // Ends the cutting of a direction: what is not yet a packet stays uncut,
    // and from here on the direction is only followed.
    void StopCutting(Direction& direction) {
        // Bytes waiting in pending or held will not become packets now, so they move to the uncut
        // count before both are emptied.
        direction.uncut += direction.pending.size() + direction.heldBytes;
        totalHeld -= direction.heldBytes;
        if (!direction.held.empty()) {
            const auto& last = *direction.held.rbegin();
            // Following goes on behind the last held segment: with offset 100 and 20 bytes held at
            // 150, offset becomes 170 and nextSeq moves by 70. The max keeps offset from going
            // back when delivered bytes have already passed that segment.
            const uint64_t end = std::max(direction.offset, last.first + last.second.size());
            direction.nextSeq += static_cast<uint32_t>(end - direction.offset);
            direction.offset = end;
        }
        direction.cutting = false;
        direction.pending = {};
        direction.held.clear();
        direction.heldBytes = 0;
    }

    void StopWithGap(Stream& stream, int side, int64_t time, uint64_t size) {
        Direction& direction = stream.directions[side];
        // The note comes first because StopCutting moves offset, and the note must give the place
        // where the gap begins.
        Note(stream, side, time, NoteKind::GAP, direction.offset, size);
        StopCutting(direction);
    }

    // Cuts packets from the front of bytes and gives the length taken; a
    // stream that breaks the framing stops the direction where it breaks.
    size_t CutPackets(Stream& stream, int side, int64_t time, std::span<const uint8_t> bytes, uint64_t startOffset) {
        size_t taken = 0;
        for (;;) {
            const std::span<const uint8_t> rest = bytes.subspan(taken);
            const int frame = CheckFrame(rest);
            // The way out for a stream that keeps the framing: the rest stays with the caller
            // until more bytes arrive.
            if (frame == FRAME_INCOMPLETE) return taken;
            if (frame == FRAME_MALFORMED) {
                Note(stream, side, time, NoteKind::NOT_JRV, startOffset + taken, 0);
                Direction& direction = stream.directions[side];
                // The bytes may be a view of pending, whose rest is counted on the next line.
                // Clearing it first keeps StopCutting from counting it again; from here only the
                // size of the view is used. With 30 bytes and 20 taken, 10 are added.
                direction.pending.clear();
                direction.uncut += bytes.size() - taken;
                StopCutting(direction);
                return taken;
            }
            Emit(stream, side, time, rest.first(static_cast<size_t>(frame)));
            taken += static_cast<size_t>(frame);
        }
    }

    // In-order bytes of a cutting direction.
    void Deliver(Stream& stream, int side, int64_t time, std::span<const uint8_t> bytes) {
        Direction& direction = stream.directions[side];
        // Kept because offset moves before the cutting starts. It must move first: a framing fault
        // calls StopCutting, which has to go on from behind these bytes.
        const uint64_t start = direction.offset;
        direction.offset += bytes.size();
        direction.nextSeq += static_cast<uint32_t>(bytes.size());
        if (direction.pending.empty()) {
            // The usual case: packets cut straight from the segment.
            const size_t taken = CutPackets(stream, side, time, bytes, start);
            // If the cutting stopped inside CutPackets, the rest is already counted as uncut;
            // storing it would leave bytes in a direction that is only followed.
            if (direction.cutting) direction.pending.assign(bytes.begin() + static_cast<ptrdiff_t>(taken), bytes.end());
            return;
        }
        // The joined buffer starts where the waiting bytes started: 40 pending bytes before offset
        // 1000 give 960.
        const uint64_t pendingStart = start - direction.pending.size();
        direction.pending.insert(direction.pending.end(), bytes.begin(), bytes.end());
        const size_t taken = CutPackets(stream, side, time, direction.pending, pendingStart);
        // After a framing fault pending is already empty, and erasing the taken bytes would run
        // past its end.
        if (direction.cutting) {
            direction.pending.erase(direction.pending.begin(), direction.pending.begin() + static_cast<ptrdiff_t>(taken));
        }
    }

    // Held segments that now follow on.
    void DrainHeld(Stream& stream, int side, int64_t time) {
        Direction& direction = stream.directions[side];
        // Each delivery can close the hole before the next held segment, or stop the cutting and
        // empty held, so all three conditions are tested anew on every turn.
        while (direction.cutting && !direction.held.empty() && direction.held.begin()->first <= direction.offset) {
            auto first = direction.held.begin();
            // The bytes leave the map and both counts before Deliver runs. Deliver may call
            // StopCutting, which clears held and would otherwise destroy them while in use and
            // count them again.
            std::vector<uint8_t> bytes = std::move(first->second);
            const uint64_t at = first->first;
            direction.held.erase(first);
            direction.heldBytes -= bytes.size();
            totalHeld -= bytes.size();
            // Skips what was delivered in the meantime: with offset 120, 30 bytes held at 110 give
            // their last 20. A segment wholly before offset is dropped.
            if (at + bytes.size() > direction.offset) {
                Deliver(stream, side, time, std::span<const uint8_t>(bytes).subspan(direction.offset - at));
            }
        }
    }

    void AddData(Stream& stream, int side, int64_t time, const TcpSegment& segment) {
        Direction& direction = stream.directions[side];
        const int64_t at = direction.OffsetOf(segment.seq);
        const int64_t end = at + static_cast<int64_t>(segment.payload.size());
        const int64_t offset = static_cast<int64_t>(direction.offset);
        if (!direction.cutting) {
            // New bytes are counted once; following keeps offsets right past 4 GiB.
            if (end > offset) {
                // Only the part past offset is new: a segment from 480 to 520 at offset 500 adds
                // 20. One from 600 to 620 also adds 20, as the hole before it was not captured.
                direction.uncut += static_cast<uint64_t>(end - std::max(at, offset));
                direction.nextSeq += static_cast<uint32_t>(end - offset);
                direction.offset = static_cast<uint64_t>(end);
            }
            return;
        }
        if (end <= offset) return;  // a retransmission of bytes already taken
        if (at <= offset) {
            // A segment may repeat old bytes before its new ones; the repeated front is cut off so
            // that no byte is delivered twice.
            Deliver(stream, side, time, segment.payload.subspan(static_cast<size_t>(offset - at)));
            DrainHeld(stream, side, time);
            // The capture kept only part of the segment: the rest is lost.
            if (direction.cutting && segment.missing > 0) StopWithGap(stream, side, time, segment.missing);
            return;
        }
        // Two early segments can start at the same offset, and the longer one is kept. A new slot
        // has size 0, so one sum serves both cases: 25 bytes replacing 10 add 15.
        auto [slot, added] = direction.held.try_emplace(static_cast<uint64_t>(at));
        if (added || slot->second.size() < segment.payload.size()) {
            direction.heldBytes += segment.payload.size() - slot->second.size();
            totalHeld += segment.payload.size() - slot->second.size();
            slot->second.assign(segment.payload.begin(), segment.payload.end());
        }
        // Waiting without end would let lost bytes fill the memory, so past either limit the hole
        // is taken as a loss. It reaches from offset to the first held byte.
        if (direction.heldBytes > MAX_HELD_BYTES || totalHeld > MAX_TOTAL_HELD_BYTES) {
            StopWithGap(stream, side, time, direction.held.begin()->first - direction.offset);
        }
    }

    // The peer acknowledges bytes up to ack: remembered, since the data may
    // still follow in the capture.
    void NoteAcknowledged(Direction& direction, uint32_t ack) {
        if (!direction.started || !direction.cutting) return;
        const int64_t acked = direction.OffsetOf(ack);
        if (direction.finSeen && acked > static_cast<int64_t>(direction.finOffset)) direction.finAcked = true;
        if (acked > static_cast<int64_t>(direction.acked)) direction.acked = static_cast<uint64_t>(acked);
    }

    // The end of a connection: what is still held or waiting is reported, and
    // bytes acknowledged but never seen are a gap.
    void EndStream(Stream& stream, int64_t time) {
        for (int side = 0; side < 2; ++side) {
            Direction& direction = stream.directions[side];
            if (!direction.started) continue;
            // An acknowledgement also counts the FIN, which is no byte.
            const uint64_t acked = direction.finSeen ? std::min(direction.acked, direction.finOffset) : direction.acked;
            if (direction.cutting && !direction.held.empty()) {
                StopWithGap(stream, side, time, direction.held.begin()->first - direction.offset);
            } else if (direction.cutting && acked > direction.offset) {
                StopWithGap(stream, side, time, acked - direction.offset);
            }
            if (direction.cutting && !direction.pending.empty()) {
                Note(stream, side, time, NoteKind::INCOMPLETE_END, direction.offset - direction.pending.size(),
                     direction.pending.size());
                StopCutting(direction);
            }
            if (stream.reported) totals.uncutBytes += direction.uncut;
        }
        if (stream.reported && events.streamEnded) events.streamEnded(stream.number);
    }

    // Destroys the stream, so a pointer or reference to it is dead after this call.
    void Forget(const ConnectionKey& key) {
        streams.erase(key);
        // The key is queued only when it is new to the set. The queue is kept to CLOSED_REMEMBERED
        // entries, the oldest going first.
        if (closed.insert(key).second) closedOrder.push_back(key);
        if (closedOrder.size() > CLOSED_REMEMBERED) {
            closed.erase(closedOrder.front());
            closedOrder.pop_front();
        }
    }

    Stream& NewStream(const ConnectionKey& key, const TcpSegment& segment) {
        auto stream = std::make_unique<Stream>();
        // Streams left out take a number as well, so a connection keeps its number whether or not
        // one stream is singled out.
        stream->number = nextNumber++;
        stream->reported = onlyStream == NO_STREAM || onlyStream == stream->number;
        // The side that connects to the port is the device: the SYN's sender,
        // else the end that is not the port.
        bool sourceIsDevice = true;
        if ((segment.flags & TCP_SYN) != 0) {
            // A SYN without ACK comes from the device; with ACK it is the cloud's answer, so the
            // device is the receiver. This matters when the first SYN is not in the capture.
            sourceIsDevice = (segment.flags & TCP_ACK) == 0;
        } else if (segment.sourcePort == jrvPort && segment.destinationPort != jrvPort) {
            sourceIsDevice = false;
        }
        stream->deviceAddress = sourceIsDevice ? segment.source : segment.destination;
        stream->devicePort = sourceIsDevice ? segment.sourcePort : segment.destinationPort;
        stream->deviceText = EndpointText(stream->deviceAddress, stream->devicePort);
        stream->cloudText = sourceIsDevice ? EndpointText(segment.destination, segment.destinationPort)
                                           : EndpointText(segment.source, segment.sourcePort);
        if (stream->reported) ++totals.streams;
        closed.erase(key);  // stays in closedOrder; a stale entry there only ages out
        // The reference points to the stream on the heap, so it stays valid when the map grows.
        return *(streams[key] = std::move(stream));
    }

    void Add(int64_t time, const TcpSegment& segment) {
        const bool onPort = segment.sourcePort == jrvPort || segment.destinationPort == jrvPort;
        if (!onPort && !recogniseAnyPort) return;
        const ConnectionKey key = KeyOf(segment);
        if (!onPort && streams.find(key) == streams.end() && !Recognise(time, key, segment)) return;
        Take(time, key, segment);
    }

    void KeepCandidate(const ConnectionKey& key, Candidate candidate) {
        if (candidates.insert_or_assign(key, std::move(candidate)).second) candidateOrder.push_back(key);
        while (candidates.size() > CLOSED_REMEMBERED && !candidateOrder.empty()) {
            candidates.erase(candidateOrder.front());
            candidateOrder.pop_front();
        }
        if (candidateOrder.size() > 2 * CLOSED_REMEMBERED) {
            std::erase_if(candidateOrder, [this](const ConnectionKey& kept) { return candidates.count(kept) == 0; });
        }
    }

    // A segment of a connection on another port that is not read yet: true
    // when it makes the connection one to read (its handshake then replayed).
    bool Recognise(int64_t time, const ConnectionKey& key, const TcpSegment& segment) {
        TcpSegment header = segment;
        header.payload = {};
        header.missing = 0;
        if ((segment.flags & TCP_SYN) != 0 && (segment.flags & TCP_ACK) == 0) {
            KeepCandidate(key, Candidate{segment.source, segment.sourcePort, segment.seq, {{time, header}}});
            return false;
        }
        auto found = candidates.find(key);
        if (found == candidates.end()) return false;
        Candidate& candidate = found->second;
        const bool fromClient = segment.source == candidate.client && segment.sourcePort == candidate.clientPort;
        if (segment.payload.empty()) {
            if ((segment.flags & (TCP_RST | TCP_FIN)) != 0) {
                candidates.erase(found);
            } else if (candidate.handshake.size() < HANDSHAKE_KEPT) {
                candidate.handshake.emplace_back(time, header);
            }
            return false;
        }
        // The client speaks first; its first bytes are what tells.
        if (fromClient && segment.seq != candidate.clientIsn + 1) return false;
        const bool jrv = fromClient && StartsWithConnectRequest(segment.payload);
        std::vector<std::pair<int64_t, TcpSegment>> handshake = std::move(candidate.handshake);
        candidates.erase(found);
        if (!jrv) return false;
        for (const auto& [at, kept] : handshake) Take(at, key, kept);
        return true;
    }

    void Take(int64_t time, const ConnectionKey& key, const TcpSegment& segment) {
        const bool syn = (segment.flags & TCP_SYN) != 0;
        auto found = streams.find(key);
        Stream* stream = found != streams.end() ? found->second.get() : nullptr;
        if (stream != nullptr && syn && (segment.flags & TCP_ACK) == 0) {
            // A new SYN on the ends of an open connection: the old one is over.
            const Direction& opening = stream->directions[0];
            const bool sameEnd = stream->deviceAddress == segment.source && stream->devicePort == segment.sourcePort;
            if (!sameEnd || !opening.started || opening.isn != segment.seq) {
                EndStream(*stream, time);
                Forget(key);
                stream = nullptr;
            }
        }
        if (stream == nullptr) {
            // A late segment of a closed connection, or a bare ACK, starts nothing.
            if (!syn && (segment.payload.empty() || closed.count(key) != 0)) return;
            stream = &NewStream(key, segment);
        }
        if (!stream->reported) {
            if ((segment.flags & (TCP_RST | TCP_FIN)) != 0) Forget(key);
            return;
        }
        const bool fromDevice = stream->deviceAddress == segment.source && stream->devicePort == segment.sourcePort;
        const int side = fromDevice ? 0 : 1;
        Direction& direction = stream->directions[side];
        if (syn) {
            if (!direction.started) {
                direction.started = true;
                direction.isn = segment.seq;
                direction.nextSeq = segment.seq + 1;
            }
        } else if (!direction.started && (!segment.payload.empty() || (segment.flags & TCP_FIN) != 0)) {
            direction.started = true;
            direction.nextSeq = segment.seq;
            Note(*stream, side, time, NoteKind::MID_STREAM, 0, 0);
            StopCutting(direction);
        }
        if (direction.started && (!segment.payload.empty() || segment.missing > 0)) {
            AddData(*stream, side, time, segment);
        }
        if ((segment.flags & TCP_ACK) != 0 && (segment.flags & TCP_RST) == 0) {
            NoteAcknowledged(stream->directions[1 - side], segment.ack);
        }
        if ((segment.flags & TCP_FIN) != 0 && direction.started && !direction.finSeen) {
            const int64_t finAt = direction.OffsetOf(segment.seq) + static_cast<int64_t>(segment.payload.size()) +
                                  segment.missing;
            direction.finSeen = true;
            direction.finOffset = static_cast<uint64_t>(std::max<int64_t>(finAt, 0));
            if (direction.acked > direction.finOffset) direction.finAcked = true;  // acknowledged ahead of it
        }
        const bool over = (segment.flags & TCP_RST) != 0 ||
                          (stream->directions[0].Done() && stream->directions[1].Done());
        if (over) {
            EndStream(*stream, time);
            Forget(key);
        }
    }
};

CCaptureReader::CCaptureReader(uint16_t jrvPort, CaptureEvents events)
    : impl_(std::make_unique<Impl>(jrvPort, std::move(events))) {}

CCaptureReader::~CCaptureReader() = default;

void CCaptureReader::SetOnlyStream(int64_t stream) { impl_->onlyStream = stream; }

void CCaptureReader::SetRecogniseAnyPort(bool recognise) { impl_->recogniseAnyPort = recognise; }

void CCaptureReader::AddSegment(int64_t timeMicros, const TcpSegment& segment) { impl_->Add(timeMicros, segment); }

void CCaptureReader::Finish(int64_t timeMicros) {
    // In the order the connections began, so the notes come out in a stable order.
    std::vector<std::pair<uint32_t, ConnectionKey>> open;
    for (const auto& [key, stream] : impl_->streams) open.emplace_back(stream->number, key);
    std::sort(open.begin(), open.end());
    for (const auto& [number, key] : open) {
        impl_->EndStream(*impl_->streams[key], timeMicros);
        impl_->streams.erase(key);
    }
}

void CCaptureReader::NoteFile(int64_t timeMicros, NoteKind kind) {
    CaptureNote note;
    note.timeMicros = timeMicros;
    note.kind = kind;
    ++impl_->totals.notes;
    if (impl_->events.note) impl_->events.note(note);
}

const CaptureTotals& CCaptureReader::Totals() const { return impl_->totals; }

}  // namespace jrv
