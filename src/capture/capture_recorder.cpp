// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/capture_recorder.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "capture/pcap_writer.h"
#include "capture/tcp_frame.h"

namespace jrv {

namespace {

enum class Happening : uint8_t { OPENED, RECEIVED, SENT, CLOSED };

// Which fields count depends on what: ends is read for OPENED, bytes for RECEIVED and SENT, how
// for CLOSED.
struct Entry {
    Happening what = Happening::OPENED;
    uint64_t connection = 0;
    int64_t timeMicros = 0;
    std::vector<uint8_t> bytes;
    TrafficEnds ends;
    TrafficClose how = TrafficClose::LOCAL;
};

// A happening, stamped with the time it was reported.
Entry NewEntry(Happening what, uint64_t connection) {
    Entry entry;
    entry.what = what;
    entry.connection = connection;
    entry.timeMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return entry;
}

// A stable, spread-out initial sequence number per connection.
uint32_t InitialSeq(uint64_t connection, uint64_t side) {
    uint64_t x = connection * 0x9E3779B97F4A7C15ull + side * 0xBF58476D1CE4E5B9ull + 0x94D049BB133111EBull;
    // The shifts mix the high bits into the low ones, because only the low 32 bits are returned.
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x);
}

// One recorded connection: its two ends and the next sequence number of each.
struct RecordedConnection {
    IpAddress localAddress, peerAddress;
    uint16_t localPort = 0, peerPort = 0;
    // The number the next frame from that side carries, and the one the other side's frames
    // acknowledge.
    uint32_t localSeq = 0, peerSeq = 0;
};

}  // namespace

struct CCaptureRecorder::Impl {
    explicit Impl(std::function<void(const std::string&)> endedHandler) : ended(std::move(endedHandler)) {}

    const std::function<void(const std::string&)> ended;
    // Set by Start before recording becomes true; Queue reads it only after seeing recording under
    // the lock.
    std::string path;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Entry> queue;
    size_t queuedBytes = 0;
    bool recording = false;
    bool stopping = false;
    std::thread writer;

    // Writer thread only.
    CPcapWriter file;
    std::unordered_map<uint64_t, RecordedConnection> connections;
    std::vector<uint8_t> frame;

    void Queue(Entry entry) {
        {
            std::lock_guard guard(lock);
            // Once stopping is set nothing more gets in, so the batch the writer takes next is the
            // final one.
            if (!recording || stopping) return;
            queuedBytes += entry.bytes.size();
            // The new entry is counted first, so the one that crosses the bound is dropped
            // together with those waiting. Only payload bytes count; OPENED and CLOSED add
            // nothing.
            if (queuedBytes > MAX_RECORDING_QUEUE) {
                // The disk does not keep up: the recording ends rather than the memory.
                queue.clear();
                queuedBytes = 0;
                stopping = true;
                failure = "录制已停止: " + path + ": 写入跟不上连接的数据";
            } else {
                queue.push_back(std::move(entry));
            }
        }
        wake.notify_one();
    }
    std::string failure;  // under lock

    void QueueBytes(Happening what, uint64_t connection, std::span<const uint8_t> bytes) {
        Entry entry = NewEntry(what, connection);
        // Copied because the writer reads the bytes after the caller has returned, and before
        // Queue takes the lock, so a large copy does not hold up other threads.
        entry.bytes.assign(bytes.begin(), bytes.end());
        Queue(std::move(entry));
    }

    bool Frame(int64_t time, const RecordedConnection& c, bool fromLocal, uint8_t flags,
               std::span<const uint8_t> payload, std::string& error) {
        TcpSegment segment;
        segment.source = fromLocal ? c.localAddress : c.peerAddress;
        segment.destination = fromLocal ? c.peerAddress : c.localAddress;
        segment.sourcePort = fromLocal ? c.localPort : c.peerPort;
        segment.destinationPort = fromLocal ? c.peerPort : c.localPort;
        // Uses the numbers as they stand and does not advance them: the caller adds the payload
        // size, or one for a SYN or FIN, after the frame is written.
        segment.seq = fromLocal ? c.localSeq : c.peerSeq;
        segment.ack = fromLocal ? c.peerSeq : c.localSeq;
        segment.flags = flags;
        segment.payload = payload;
        BuildTcpFrame(segment, frame);
        return file.WriteFrame(time, frame, error);
    }

    bool Open(const Entry& entry, std::string& error) {
        RecordedConnection c;
        if (!ParseIpAddress(entry.ends.localAddress, c.localAddress) ||
            !ParseIpAddress(entry.ends.peerAddress, c.peerAddress) || c.localAddress.v6 != c.peerAddress.v6) {
            // The connection is not entered in the table either, so Write passes over its later
            // bytes and its close.
            return true;  // no frame can carry it; the others are still recorded
        }
        c.localPort = entry.ends.localPort;
        c.peerPort = entry.ends.peerPort;
        c.localSeq = InitialSeq(entry.connection, 0);
        c.peerSeq = InitialSeq(entry.connection, 1);
        // The connecting side sends the first and third frames. With local connecting from L and
        // the peer starting at P: SYN has seq L, SYN-ACK has seq P and ack L+1, and the last ACK
        // has seq L+1 and ack P+1.
        const bool client = entry.ends.localConnected;
        // SYN from the side that connects, SYN-ACK, ACK.
        bool written = Frame(entry.timeMicros, c, client, TCP_SYN, {}, error);
        (client ? c.localSeq : c.peerSeq) += 1;
        written = written && Frame(entry.timeMicros, c, !client, TCP_SYN | TCP_ACK, {}, error);
        (client ? c.peerSeq : c.localSeq) += 1;
        written = written && Frame(entry.timeMicros, c, client, TCP_ACK, {}, error);
        connections[entry.connection] = c;
        return written;
    }

    // The bytes in segment-sized pieces, PSH on the last.
    bool Data(const Entry& entry, RecordedConnection& c, bool fromLocal, std::string& error) {
        const size_t limit = SegmentPayloadLimit(c.localAddress.v6);
        const std::span<const uint8_t> bytes(entry.bytes);
        // With a limit of 1000, 2500 bytes become pieces of 1000, 1000 and 500, and the third
        // carries PSH. Empty input writes no frame. The sequence numbers wrap at 32 bits, as TCP's
        // do.
        for (size_t at = 0; at < bytes.size(); at += limit) {
            const std::span<const uint8_t> piece = bytes.subspan(at, std::min(limit, bytes.size() - at));
            const bool last = at + piece.size() == bytes.size();
            if (!Frame(entry.timeMicros, c, fromLocal, TCP_ACK | (last ? TCP_PSH : 0), piece, error)) return false;
            (fromLocal ? c.localSeq : c.peerSeq) += static_cast<uint32_t>(piece.size());
        }
        return true;
    }

    // FIN from the side that closes, its ACK, then the other side's FIN and
    // the last ACK; a broken connection ends with the peer's RST.
    bool Close(const Entry& entry, RecordedConnection& c, std::string& error) {
        const int64_t t = entry.timeMicros;
        if (entry.how == TrafficClose::RESET) return Frame(t, c, false, TCP_RST | TCP_ACK, {}, error);
        const bool local = entry.how == TrafficClose::LOCAL;
        bool written = Frame(t, c, local, TCP_FIN | TCP_ACK, {}, error);
        (local ? c.localSeq : c.peerSeq) += 1;
        // One frame both acknowledges the first FIN and carries the second, so an orderly close
        // takes three frames. A FIN uses up one sequence number, hence the steps of one between
        // them.
        written = written && Frame(t, c, !local, TCP_FIN | TCP_ACK, {}, error);
        (local ? c.peerSeq : c.localSeq) += 1;
        return written && Frame(t, c, local, TCP_ACK, {}, error);
    }

    bool Write(const Entry& entry, std::string& error) {
        if (entry.what == Happening::OPENED) return Open(entry, error);
        const auto found = connections.find(entry.connection);
        if (found == connections.end()) return true;  // opened before the recording began
        RecordedConnection& c = found->second;
        switch (entry.what) {
            case Happening::RECEIVED: return Data(entry, c, false, error);
            case Happening::SENT: return Data(entry, c, true, error);
            case Happening::CLOSED: {
                const bool written = Close(entry, c, error);
                // Erased only after Close, which still works on the reference into the table.
                // Later entries for this connection then find nothing and are passed over.
                connections.erase(found);
                return written;
            }
            case Happening::OPENED: break;
        }
        return true;
    }

    void Run() {
        std::deque<Entry> batch;
        for (;;) {
            bool last = false;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return !queue.empty() || stopping; });
                // Taking the whole queue at once keeps the lock short: reporting threads can queue
                // again while this batch goes to disk.
                batch.swap(queue);
                queuedBytes = 0;
                // Read under the same lock as the swap. If it were read later, entries queued in
                // between could be left behind when the loop ends.
                last = stopping;
            }
            std::string error;
            bool fine = true;
            for (const Entry& entry : batch) {
                if (!(fine = Write(entry, error))) break;
            }
            batch.clear();
            // Each batch reaches the file at once, so the recording can be read while it runs.
            if (fine) fine = file.Flush(error);
            std::string message;
            {
                std::lock_guard guard(lock);
                // A write error takes precedence over the overflow message. After an overflow the
                // batch is usually empty, and the message comes from failure.
                if (!fine) message = "录制已停止: " + path + ": " + error;
                else if (!failure.empty()) message = failure;
                if (!message.empty()) {
                    stopping = true;
                    recording = false;
                    queue.clear();
                }
            }
            if (!message.empty()) {
                std::string ignored;
                file.Close(ignored);
                connections.clear();
                // Called without the lock, so the handler can call IsRecording, which takes it.
                if (ended) ended(message);
                return;
            }
            if (last) return;
        }
    }
};

CCaptureRecorder::CCaptureRecorder(std::function<void(const std::string&)> ended)
    : impl_(std::make_unique<Impl>(std::move(ended))) {}

CCaptureRecorder::~CCaptureRecorder() { Stop(); }

bool CCaptureRecorder::Start(const std::string& path, std::string& message) {
    Stop();
    std::string error;
    if (!impl_->file.Open(path, LINKTYPE_RAW_IN_FILE, error)) {
        message = "无法录制: " + error;
        return false;
    }
    impl_->path = path;
    impl_->connections.clear();
    {
        std::lock_guard guard(impl_->lock);
        impl_->recording = true;
        impl_->stopping = false;
        impl_->failure.clear();
    }
    impl_->writer = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void CCaptureRecorder::Stop() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->stopping = true;
    }
    impl_->wake.notify_one();
    if (impl_->writer.joinable()) impl_->writer.join();
    std::string ignored;
    impl_->file.Close(ignored);
    std::lock_guard guard(impl_->lock);
    impl_->recording = false;
}

bool CCaptureRecorder::IsRecording() const {
    std::lock_guard guard(impl_->lock);
    return impl_->recording;
}

void CCaptureRecorder::OnOpened(uint64_t connection, const TrafficEnds& ends) {
    Entry entry = NewEntry(Happening::OPENED, connection);
    entry.ends = ends;
    impl_->Queue(std::move(entry));
}

void CCaptureRecorder::OnReceived(uint64_t connection, std::span<const uint8_t> bytes) {
    impl_->QueueBytes(Happening::RECEIVED, connection, bytes);
}

void CCaptureRecorder::OnSent(uint64_t connection, std::span<const uint8_t> bytes) {
    impl_->QueueBytes(Happening::SENT, connection, bytes);
}

void CCaptureRecorder::OnClosed(uint64_t connection, TrafficClose how) {
    Entry entry = NewEntry(Happening::CLOSED, connection);
    entry.how = how;
    impl_->Queue(std::move(entry));
}

}  // namespace jrv
