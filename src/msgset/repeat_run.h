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

struct RepeatCounts {
    uint64_t sent = 0;
    uint64_t answered = 0;  // answers received since the repeat began
};

// Every change of the counts, from the running thread.
using RepeatProgress = std::function<void(const RepeatCounts& counts)>;

// False for a plan that would never end by itself and has no interval.
bool RepeatPlanValid(const RepeatPlan& plan);

// Runs on the calling thread. After the last send it waits (up to the answer
// time-out) until every send is answered. A send that fails ends it.
RepeatCounts RunRepeat(const SequenceStep& message, const RepeatPlan& plan, IMessageLink& link, CTrafficWatch& watch,
                       std::stop_token stop, const RepeatProgress& progress);

}  // namespace jrv
