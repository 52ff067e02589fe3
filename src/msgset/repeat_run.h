// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Sending one message again and again: N times, or every T ms until stopped,
// counting what was sent and what was answered.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

namespace jrv {

class CTrafficWatch;
class IMessageLink;
struct SequenceStep;

constexpr int MIN_ENDLESS_REPEAT_MS = 10;  // an endless repeat never floods the link

struct RepeatPlan {
    int times = 1;    // 0: until stopped, which needs everyMs >= MIN_ENDLESS_REPEAT_MS
    int everyMs = 0;  // from one send to the next
};

// Since the repeat began. Only a real answer to the repeated message counts as
// answered: a close notice is no answer (its connection's close is counted),
// a refusal is counted apart, a reply to another request (an auto-ping's) is
// not the repeat's, and a send left without any by the end timed out.
struct RepeatCounts {
    uint64_t sent = 0;
    uint64_t answered = 0;
    uint64_t refused = 0;
    uint64_t closed = 0;    // connection closes
    uint64_t timedOut = 0;  // set once, after the wait that follows the last send
};

// Every change of the counts, from the running thread.
using RepeatProgress = std::function<void(const RepeatCounts& counts)>;

// False for a plan that would never end by itself and has no interval.
bool RepeatPlanValid(const RepeatPlan& plan);

// Runs on the calling thread. After the last send it waits (up to the answer
// time-out) until every send is answered, refused or closed. A send that fails
// ends it.
RepeatCounts RunRepeat(const SequenceStep& message, const RepeatPlan& plan, IMessageLink& link, CTrafficWatch& watch,
                       std::stop_token stop, const RepeatProgress& progress);

}  // namespace jrv
