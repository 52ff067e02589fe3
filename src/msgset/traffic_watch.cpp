// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/traffic_watch.h"

#include <algorithm>

#include "msgset/answer.h"

namespace jrv {

void CTrafficWatch::NoteSent(std::span<const uint8_t> packet, const SentFacts& facts) {
    {
        std::lock_guard guard(lock_);
        ++counts_.sent;
        if (const int kind = packet.empty() ? NO_REPLY_KIND : RequestKind(packet[0]); kind != NO_REPLY_KIND)
            ++counts_.byKind[static_cast<size_t>(kind)].sent;
        lastSent_ = std::chrono::steady_clock::now();
        if (facts.keepAlive) keepAlive_ = facts.keepAlive;
    }
    changed_.notify_all();
}

bool CTrafficWatch::CountAnswer(std::span<const uint8_t> packet) {
    if (!IsAnswer(packet)) return false;
    ++counts_.answers;
    if (const int kind = ReplyKind(packet[0]); kind != NO_REPLY_KIND) {
        ReplyCounts& replies = counts_.byKind[static_cast<size_t>(kind)];
        ++replies.replies;
        if (SortAnswer(packet) == AnswerSort::REFUSED) ++replies.refusals;
    }
    return true;
}

void CTrafficWatch::CountReceived(std::span<const uint8_t> packet) {
    if (!CountAnswer(packet)) return;
    const uint64_t number = counts_.answers - 1;
    if (waitsFrom_.empty() || number < *std::ranges::min_element(waitsFrom_)) return;
    if (answers_.empty()) firstKept_ = number;
    answers_.emplace_back(packet.begin(), packet.end());
    if (answers_.size() > KEPT_ANSWERS) {
        answers_.pop_front();
        ++firstKept_;
    }
}

void CTrafficWatch::NoteReceived(std::span<const uint8_t> packet) {
    {
        std::lock_guard guard(lock_);
        CountReceived(packet);
    }
    changed_.notify_all();
}

void CTrafficWatch::NoteReceived(const ReceivedPackets& packets) {
    {
        std::lock_guard guard(lock_);
        if (waitsFrom_.empty()) {
            // Nobody waits: the answers are only counted.
            for (size_t i = 0; i < packets.Count(); ++i) CountAnswer(packets.Packet(i));
        } else {
            for (size_t i = 0; i < packets.Count(); ++i) CountReceived(packets.Packet(i));
        }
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

TrafficCounts CTrafficWatch::BeginAnswerWait() {
    std::lock_guard guard(lock_);
    // Recording the start and copying the counts under one lock lets no answer slip in between
    // unnumbered.
    waitsFrom_.push_back(counts_.answers);
    return counts_;
}

void CTrafficWatch::EndAnswerWait(const TrafficCounts& since) {
    std::lock_guard guard(lock_);
    const auto wait = std::ranges::find(waitsFrom_, since.answers);
    // Two waits begun at the same count hold equal entries; erasing just one keeps the other open.
    if (wait != waitsFrom_.end()) waitsFrom_.erase(wait);
    if (waitsFrom_.empty()) {
        answers_.clear();
        return;
    }
    // With waits from 5 and 7 open, ending the first makes 7 the lowest, and answers 5 and 6 are
    // dropped.
    for (const uint64_t lowest = *std::ranges::min_element(waitsFrom_); !answers_.empty() && firstKept_ < lowest;
         ++firstKept_) {
        answers_.pop_front();
    }
}

AnswerWait CTrafficWatch::WaitForAnswer(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop,
                                        std::vector<uint8_t>& answer) {
    std::unique_lock guard(lock_);
    // The result is ignored because the counts are looked at again below, still under the lock.
    changed_.wait_until(guard, stop, deadline,
                        [&] { return counts_.answers > since.answers || counts_.closes > since.closes; });
    // An answer that came before a close still counts: a refused connect is answered, then closed.
    if (counts_.answers > since.answers) {
        const uint64_t wanted = since.answers;  // the first answer after since
        // With firstKept_ at 5, a wait from 7 takes index 2. When the queue's limit has pushed the
        // wanted answer out, the oldest one left stands in.
        if (answers_.empty()) answer.clear();
        else if (wanted < firstKept_) answer = answers_.front();
        else answer = answers_[std::min<uint64_t>(wanted - firstKept_, answers_.size() - 1)];
        return AnswerWait::ANSWER;
    }
    if (counts_.closes > since.closes) return AnswerWait::CLOSED;
    return stop.stop_requested() ? AnswerWait::STOPPED : AnswerWait::TIMED_OUT;
}

bool CTrafficWatch::WaitForChange(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop) {
    std::unique_lock guard(lock_);
    // The predicate's last value is returned, so a change seen right at the deadline still gives
    // true.
    return changed_.wait_until(guard, stop, deadline, [&] {
        return counts_.sent != since.sent || counts_.answers != since.answers || counts_.closes != since.closes;
    });
}

bool CTrafficWatch::WaitUntil(SteadyTime deadline, std::stop_token stop) {
    std::unique_lock guard(lock_);
    // The constant false keeps traffic notifications from ending this pause early.
    changed_.wait_until(guard, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

CloudClientEvents WatchClientEvents(CloudClientEvents events, CTrafficWatch& watch) {
    CloudClientEvents watched = events;
    watched.packetSent = [&watch, forward = std::move(events.packetSent)](const SentPacket& sent) {
        if (forward) forward(sent);
        watch.NoteSent(sent.bytes, sent.facts);
    };
    watched.packetsReceived = [&watch, forward = std::move(events.packetsReceived)](const ReceivedPackets& packets) {
        if (forward) forward(packets);
        watch.NoteReceived(packets);
    };
    watched.disconnectAllowed = [&watch, forward = std::move(events.disconnectAllowed)](bool allowed) {
        if (forward) forward(allowed);
        if (!allowed) watch.NoteClosed();
    };
    return watched;
}

}  // namespace jrv
