#include "msgset/traffic_watch.h"

#include "codec/hex_text.h"
#include "msgset/answer.h"

namespace jrv {
namespace {

// Generous: every byte of the largest connect request as "0X%02X " with room for line breaks.
constexpr size_t MAX_CONNECT_HEX_TEXT = 8 * (2 * 65537 + 16);

}  // namespace

void CTrafficWatch::NoteSent(std::span<const uint8_t> packet) {
    {
        std::lock_guard guard(lock_);
        ++counts_.sent;
        lastSent_ = std::chrono::steady_clock::now();
        uint16_t keepAlive = 0;
        if (ConnectKeepAlive(packet, keepAlive)) keepAlive_ = keepAlive;
    }
    changed_.notify_all();
}

void CTrafficWatch::NoteReceived(std::span<const uint8_t> packet) {
    if (!IsAnswer(packet)) return;
    {
        std::lock_guard guard(lock_);
        ++counts_.answers;
        answers_.emplace_back(packet.begin(), packet.end());
        if (answers_.size() > KEPT_ANSWERS) answers_.pop_front();
    }
    changed_.notify_all();
}

void CTrafficWatch::NoteClosed() {
    {
        std::lock_guard guard(lock_);
        ++counts_.closes;
    }
    changed_.notify_all();
}

TrafficCounts CTrafficWatch::Counts() const {
    std::lock_guard guard(lock_);
    return counts_;
}

std::optional<SteadyTime> CTrafficWatch::LastSent() const {
    std::lock_guard guard(lock_);
    return lastSent_;
}

std::optional<uint16_t> CTrafficWatch::LastKeepAlive() const {
    std::lock_guard guard(lock_);
    return keepAlive_;
}

AnswerWait CTrafficWatch::WaitForAnswer(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop,
                                        std::vector<uint8_t>& answer) {
    std::unique_lock guard(lock_);
    changed_.wait_until(guard, stop, deadline,
                        [&] { return counts_.answers > since.answers || counts_.closes > since.closes; });
    // An answer that came before a close still counts: a refused connect is answered, then closed.
    if (counts_.answers > since.answers) {
        const uint64_t wanted = since.answers;  // the first answer after since
        const uint64_t oldestKept = counts_.answers - answers_.size();
        answer = wanted >= oldestKept ? answers_[wanted - oldestKept] : answers_.front();
        return AnswerWait::ANSWER;
    }
    if (counts_.closes > since.closes) return AnswerWait::CLOSED;
    return stop.stop_requested() ? AnswerWait::STOPPED : AnswerWait::TIMED_OUT;
}

bool CTrafficWatch::WaitForChange(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop) {
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, stop, deadline, [&] {
        return counts_.sent != since.sent || counts_.answers != since.answers || counts_.closes != since.closes;
    });
}

bool CTrafficWatch::WaitUntil(SteadyTime deadline, std::stop_token stop) {
    std::unique_lock guard(lock_);
    changed_.wait_until(guard, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

CloudClientEvents WatchClientEvents(CloudClientEvents events, CTrafficWatch& watch) {
    CloudClientEvents watched = events;
    watched.packetSent = [&watch, forward = std::move(events.packetSent)](
                             const std::string& hexText, std::chrono::system_clock::time_point sentAt) {
        // Only for a connect request's keep-alive: a longer text is no connect
        // request (at most two 65535-byte strings), and is not converted again.
        std::vector<uint8_t> bytes;
        if (hexText.size() <= MAX_CONNECT_HEX_TEXT) HexTextToBytes(hexText, bytes);
        if (forward) forward(hexText, sentAt);
        watch.NoteSent(bytes);
    };
    watched.packetReceived = [&watch, forward = std::move(events.packetReceived)](
                                 std::string hexText, std::span<const uint8_t> packet,
                                 std::chrono::system_clock::time_point takenAt) {
        if (forward) forward(std::move(hexText), packet, takenAt);
        watch.NoteReceived(packet);
    };
    watched.disconnectAllowed = [&watch, forward = std::move(events.disconnectAllowed)](bool allowed) {
        if (forward) forward(allowed);
        if (!allowed) watch.NoteClosed();
    };
    return watched;
}

}  // namespace jrv
