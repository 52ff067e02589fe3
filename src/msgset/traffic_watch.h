// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the sequence, repeat and auto-ping runners know of the connection: the
// packets sent and received and the closes, fed from the client's events on
// whatever thread gives them, and waited for by the runners with a stop token.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "client/cloud_client.h"
#include "msgset/answer.h"

namespace jrv {

using SteadyTime = std::chrono::steady_clock::time_point;

// The requests of one kind that get a reply (RequestKind), and their replies.
struct ReplyCounts {
    uint64_t sent = 0;
    uint64_t replies = 0;   // received packets that reply to this kind (ReplyKind)
    uint64_t refusals = 0;  // of the replies, refusals
};

struct TrafficCounts {
    uint64_t sent = 0;
    uint64_t answers = 0;  // received packets that answer (IsAnswer), close notices too
    uint64_t closes = 0;
    std::array<ReplyCounts, REPLY_KIND_COUNT> byKind{};
};

enum class AnswerWait { ANSWER, CLOSED, TIMED_OUT, STOPPED };

class CTrafficWatch {
public:
    // A packet sent, with what the client read of it (or, from a link of no
    // client, read here).
    void NoteSent(std::span<const uint8_t> packet, const SentFacts& facts);
    void NoteSent(std::span<const uint8_t> packet) { NoteSent(packet, ReadSentFacts(packet)); }
    void NoteReceived(std::span<const uint8_t> packet);
    // Every packet of one receive, under one lock.
    void NoteReceived(const ReceivedPackets& packets);
    void NoteClosed();

    TrafficCounts Counts() const;
    // The moment of the last sent packet; empty before the first.
    std::optional<SteadyTime> LastSent() const;
    // The keep-alive of the last connect request sent.
    std::optional<uint16_t> LastKeepAlive() const;

    // The counts now; from them on the answers are kept for WaitForAnswer
    // until EndAnswerWait with the same counts. No answer is kept while nobody
    // waits for one (a CAnswerWatch does both).
    TrafficCounts BeginAnswerWait();
    void EndAnswerWait(const TrafficCounts& since);
    // The first answer after `since` (which may have come already), a close
    // after it, or nothing by the deadline or the stop. Only answers after the
    // counts of an answer wait still open are kept: any other gives an empty one.
    AnswerWait WaitForAnswer(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop,
                             std::vector<uint8_t>& answer);
    // Until the counts differ from `since`, the deadline passes or a stop; false at the deadline or stop.
    bool WaitForChange(const TrafficCounts& since, SteadyTime deadline, std::stop_token stop);
    // Until the deadline, unless stopped; false when stopped.
    bool WaitUntil(SteadyTime deadline, std::stop_token stop);

private:
    static constexpr size_t KEPT_ANSWERS = 64;

    // Under lock_: counts the packet when it answers (false otherwise).
    bool CountAnswer(std::span<const uint8_t> packet);
    // Under lock_: CountAnswer, and keeps the answer when a wait wants it.
    void CountReceived(std::span<const uint8_t> packet);

    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    TrafficCounts counts_;
    std::optional<SteadyTime> lastSent_;
    std::optional<uint16_t> keepAlive_;
    // The answer counts the open waits began at; answers before the lowest are not kept.
    std::vector<uint64_t> waitsFrom_;
    // The answers from number firstKept_ on (at most KEPT_ANSWERS, the newest at the back).
    std::deque<std::vector<uint8_t>> answers_;
    uint64_t firstKept_ = 0;
};

// An answer wait for as long as it lives: taken before a send, so an answer
// that comes before the send returns is kept too.
class CAnswerWatch {
public:
    explicit CAnswerWatch(CTrafficWatch& watch) : watch_(watch), since_(watch.BeginAnswerWait()) {}
    ~CAnswerWatch() { watch_.EndAnswerWait(since_); }
    CAnswerWatch(const CAnswerWatch&) = delete;
    CAnswerWatch& operator=(const CAnswerWatch&) = delete;

    const TrafficCounts& Since() const { return since_; }

private:
    CTrafficWatch& watch_;
    const TrafficCounts since_;
};

// The client's events, each feeding the watch after the owner's own handler
// (so a waiter wakes after the owner has logged the packet): the one place
// that knows the shape of the client's notifications.
CloudClientEvents WatchClientEvents(CloudClientEvents events, CTrafficWatch& watch);

}  // namespace jrv
