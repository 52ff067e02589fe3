// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The traffic watch keeps answers only for the answer waits still open.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <vector>

#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes AnswerAfter(CTrafficWatch& watch, const TrafficCounts& since) {
    Bytes answer{0xEE};
    EXPECT_EQ(watch.WaitForAnswer(since, std::chrono::steady_clock::now(), std::stop_token(), answer),
              AnswerWait::ANSWER);
    return answer;
}

TEST(TrafficWatchTest, KeepsTheAnswersAfterEachOpenWaitAndNoneOnceAllEnded) {
    const Bytes first{0xD0, 0x00}, second{0x20, 0x02, 0x00, 0x00}, third{0x40, 0x01, 0x00};
    CTrafficWatch watch;
    watch.NoteReceived(first);  // nobody waits
    watch.NoteReceived(Bytes{0xA0, 0x00});  // a command request answers nothing
    const TrafficCounts early = watch.Counts();
    EXPECT_EQ(early.answers, 1u);
    {
        const CAnswerWatch outer(watch);
        watch.NoteReceived(second);
        {
            const CAnswerWatch inner(watch);
            watch.NoteReceived(third);
            EXPECT_EQ(AnswerAfter(watch, outer.Since()), second);
            EXPECT_EQ(AnswerAfter(watch, inner.Since()), third);
        }
        // The inner wait's end keeps what the outer one may still ask for.
        EXPECT_EQ(AnswerAfter(watch, outer.Since()), second);
        TrafficCounts next = outer.Since();
        ++next.answers;
        EXPECT_EQ(AnswerAfter(watch, next), third);
    }
    // Counted, but not kept for a wait that is no longer open.
    watch.NoteReceived(first);
    EXPECT_EQ(watch.Counts().answers, 4u);
    EXPECT_EQ(AnswerAfter(watch, early), Bytes{});
}

}  // namespace
}  // namespace jrv
