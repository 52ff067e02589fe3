/*
 * Sends one message on a fixed timetable and reports the counts through progress whenever they
 * change. Answers are counted as the watch's total less its value at the start, so they are not
 * matched to single sends.
 */
#include "msgset/repeat_run.h"

#include "msgset/message_link.h"
#include "msgset/sequence_run.h"
#include "msgset/traffic_watch.h"

namespace jrv {

// Three times at 0 ms is valid; endless at 9 ms is not, at 10 ms it is. A negative times is
// refused.
bool RepeatPlanValid(const RepeatPlan& plan) {
    return plan.times > 0 ? plan.everyMs >= 0 : plan.times == 0 && plan.everyMs >= MIN_ENDLESS_REPEAT_MS;
}

RepeatCounts RunRepeat(const SequenceStep& message, const RepeatPlan& plan, IMessageLink& link, CTrafficWatch& watch,
                       std::stop_token stop, const RepeatProgress& progress) {
    RepeatCounts counts;
    if (!RepeatPlanValid(plan)) return counts;
    const uint64_t answersBefore = watch.Counts().answers;
    TrafficCounts seen = watch.Counts();
    // Reports the answers come so far; false once the counts did not change.
    const auto takeAnswers = [&] {
        seen = watch.Counts();
        const uint64_t answered = seen.answers - answersBefore;
        if (answered == counts.answered) return false;
        counts.answered = answered;
        return true;
    };
    const auto interval = std::chrono::milliseconds(plan.everyMs);
    auto nextSend = std::chrono::steady_clock::now();
    for (uint64_t round = 0; plan.times == 0 || round < static_cast<uint64_t>(plan.times); ++round) {
        // Waits for the next send's moment, reporting answers as they come.
        while (std::chrono::steady_clock::now() < nextSend) {
            watch.WaitForChange(seen, nextSend, stop);
            if (stop.stop_requested()) return counts;
            if (takeAnswers()) progress(counts);
        }
        if (stop.stop_requested()) return counts;
        // Steps from the planned moment, not from now, so delays do not add up. At 100 ms, a first
        // send lasting 250 ms is followed by two sends without a wait, then one at 300.
        nextSend += interval;
        if (!link.SendPacket(message.bytes, message.hexText)) return counts;
        ++counts.sent;
        // Taken before the report, so one call carries both the send and its early answers.
        takeAnswers();
        progress(counts);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEFAULT_ANSWER_WITHIN_MS);
    while (counts.answered < counts.sent && watch.WaitForChange(seen, deadline, stop)) {
        if (takeAnswers()) progress(counts);
    }
    return counts;
}

}  // namespace jrv
