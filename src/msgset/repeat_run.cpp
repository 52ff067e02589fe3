// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/repeat_run.h"

#include <algorithm>

#include "msgset/answer.h"
#include "msgset/message_link.h"
#include "msgset/sequence_run.h"
#include "msgset/traffic_watch.h"

namespace jrv {

// Three times at 0 ms is valid; endless at 9 ms is not, at 10 ms it is. A negative times is
// refused.
bool RepeatPlanValid(const RepeatPlan& plan) {
    return plan.times > 0 ? plan.everyMs >= 0 : plan.times == 0 && plan.everyMs >= MIN_ENDLESS_REPEAT_MS;
}

namespace {

// The counts of the watch since `before`, as the repeat tells them: only the
// replies to the repeated kind of request are its answers. Requests of that
// kind someone else sent meanwhile (an auto-ping's pings, repeating pings) are
// taken to be answered first, so the repeat never counts an answer it did not get.
RepeatCounts CountsSince(const TrafficCounts& before, const TrafficCounts& now, uint64_t sent, int kind) {
    RepeatCounts counts;
    counts.sent = sent;
    counts.closed = now.closes - before.closes;
    if (kind == NO_REPLY_KIND) return counts;
    const ReplyCounts& was = before.byKind[static_cast<size_t>(kind)];
    const ReplyCounts& is = now.byKind[static_cast<size_t>(kind)];
    const uint64_t sentOfKind = is.sent - was.sent;
    const uint64_t others = sentOfKind > sent ? sentOfKind - sent : 0;
    const uint64_t replies = is.replies - was.replies;
    const uint64_t own = std::min(sent, replies > others ? replies - others : 0);
    counts.refused = std::min(own, is.refusals - was.refusals);
    counts.answered = own - counts.refused;
    return counts;
}

uint64_t Settled(const RepeatCounts& counts) { return counts.answered + counts.refused + counts.closed; }

bool SameCounts(const RepeatCounts& a, const RepeatCounts& b) {
    return a.sent == b.sent && a.answered == b.answered && a.refused == b.refused && a.closed == b.closed;
}

}  // namespace

RepeatCounts RunRepeat(const SequenceStep& message, const RepeatPlan& plan, IMessageLink& link, CTrafficWatch& watch,
                       std::stop_token stop, const RepeatProgress& progress) {
    RepeatCounts counts;
    if (!RepeatPlanValid(plan)) return counts;
    const int kind = message.bytes.empty() ? NO_REPLY_KIND : RequestKind(message.bytes[0]);
    const TrafficCounts before = watch.Counts();
    TrafficCounts seen = before;
    // Takes the counts come so far; false once they did not change.
    const auto takeCounts = [&] {
        seen = watch.Counts();
        const RepeatCounts now = CountsSince(before, seen, counts.sent, kind);
        if (SameCounts(now, counts)) return false;
        counts = now;
        return true;
    };
    const auto interval = std::chrono::milliseconds(plan.everyMs);
    auto nextSend = std::chrono::steady_clock::now();
    for (uint64_t round = 0; plan.times == 0 || round < static_cast<uint64_t>(plan.times); ++round) {
        // Waits for the next send's moment, reporting answers as they come.
        while (std::chrono::steady_clock::now() < nextSend) {
            watch.WaitForChange(seen, nextSend, stop);
            if (stop.stop_requested()) return counts;
            if (takeCounts()) progress(counts);
        }
        if (stop.stop_requested()) return counts;
        nextSend += interval;
        if (!link.SendPacket(message.bytes, message.hexText)) return counts;
        ++counts.sent;
        takeCounts();
        progress(counts);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEFAULT_ANSWER_WITHIN_MS);
    while (Settled(counts) < counts.sent && watch.WaitForChange(seen, deadline, stop)) {
        if (takeCounts()) progress(counts);
    }
    if (stop.stop_requested() || Settled(counts) >= counts.sent) return counts;
    counts.timedOut = counts.sent - Settled(counts);
    progress(counts);
    return counts;
}

}  // namespace jrv
