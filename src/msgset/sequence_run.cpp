// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/sequence_run.h"

#include <array>

#include "codec/hex_text.h"
#include "msgset/answer.h"
#include "msgset/message_link.h"
#include "msgset/panel_choice.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

struct MarkNames {
    StepMark mark;
    std::string_view text;
    std::string_view word;
};

constexpr std::array<MarkNames, 6> MARK_NAMES = {{
    {StepMark::NONE, "", ""},
    {StepMark::SENT, "已发送", "sent"},
    {StepMark::ANSWERED, "已应答", "answered"},
    {StepMark::DIFFERED, "应答不符", "differed"},
    {StepMark::TIMED_OUT, "超时", "timed-out"},
    {StepMark::NOT_SENT, "未发送", "not-sent"},
}};

// A mark without a row gets the first row's empty texts.
const MarkNames& NamesOf(StepMark mark) {
    for (const MarkNames& names : MARK_NAMES)
        if (names.mark == mark) return names;
    return MARK_NAMES.front();
}

// How the answer compares with what the step expects. A close notice or a
// refusal is no answer to "any answer", though a return code may expect one.
StepMark JudgeAnswer(const Expectation& expect, std::span<const uint8_t> answer) {
    if (expect.kind == ExpectKind::ANY_ANSWER)
        return SortAnswer(answer) == AnswerSort::ANSWERED ? StepMark::ANSWERED : StepMark::DIFFERED;
    return AnswerReturnCode(answer) == expect.returnCode ? StepMark::ANSWERED : StepMark::DIFFERED;
}

}  // namespace

std::string_view StepMarkText(StepMark mark) { return NamesOf(mark).text; }
std::string_view StepMarkWord(StepMark mark) { return NamesOf(mark).word; }

bool BuildSequence(std::span<const StoredMessage> messages, WireEncoding encoding, std::vector<SequenceStep>& steps,
                   size_t& refused, std::string& message) {
    steps.clear();
    for (size_t i = 0; i < messages.size(); ++i) {
        const EncodeResult result = EncodeStoredMessage(messages[i], encoding);
        std::vector<uint8_t> bytes;
        if (result.hexText.empty() || !HexTextToBytes(result.hexText, bytes)) {
            refused = i;
            message = result.message;
            steps.clear();
            return false;
        }
        steps.push_back({messages[i].name, std::move(bytes), result.hexText, messages[i].delayMs, messages[i].expect});
    }
    return true;
}

SequenceOutcome RunSequence(std::span<const SequenceStep> steps, IMessageLink& link, CTrafficWatch& watch, bool goOn,
                            std::stop_token stop, const StepMarked& mark) {
    SequenceOutcome outcome;
    for (size_t i = 0; i < steps.size(); ++i) {
        const SequenceStep& step = steps[i];
        if (step.delayMs > 0 &&
            !watch.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(step.delayMs), stop)) {
            outcome.stopped = true;
            return outcome;
        }
        // Catches a stop for steps without a delay, which skip the wait above.
        if (stop.stop_requested()) {
            outcome.stopped = true;
            return outcome;
        }
        // Taken before the send: the answer may come before the send returns.
        const CAnswerWatch watching(watch);
        const TrafficCounts before = watching.Since();
        StepMark result = StepMark::SENT;
        std::string detail;
        if (!link.SendPacket(step.bytes, step.hexText)) {
            result = StepMark::NOT_SENT;
        } else if (step.expect.kind != ExpectKind::NONE) {
            // Reported before the wait, so the caller can show the step as sent while its answer
            // is pending. A step that expects nothing gets its single SENT mark at the end of the
            // loop.
            mark(i, StepMark::SENT, {});
            std::vector<uint8_t> answer;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.expect.withinMs);
            // Starts from the counts before the send, so an answer that arrived during the send is
            // still found.
            TrafficCounts since = before;
            AnswerWait wait = watch.WaitForAnswer(since, deadline, stop, answer);
            // A reply to another request (an auto-ping's, say) is not this step's answer.
            while (wait == AnswerWait::ANSWER && RepliesToAnother(step.bytes[0], answer)) {
                // Steps past the one answer just looked at. The deadline stays the same, so
                // foreign replies cannot prolong the wait.
                ++since.answers;
                wait = watch.WaitForAnswer(since, deadline, stop, answer);
            }
            switch (wait) {
                case AnswerWait::ANSWER:
                    result = JudgeAnswer(step.expect, answer);
                    detail = BytesToHexText(answer);
                    break;
                case AnswerWait::CLOSED:
                    result = StepMark::DIFFERED;
                    detail = "连接已断开";
                    break;
                case AnswerWait::TIMED_OUT: result = StepMark::TIMED_OUT; break;
                case AnswerWait::STOPPED:
                    // The step already has its SENT mark, so it counts as marked although its
                    // answer was not judged.
                    outcome.marked = i + 1;
                    outcome.stopped = true;
                    return outcome;
            }
        }
        mark(i, result, detail);
        outcome.marked = i + 1;
        // SENT is a good end only for a step that expects nothing. If the third of five steps
        // times out without goOn, the run returns with marked 3 and asExpected false.
        if (result != StepMark::SENT && result != StepMark::ANSWERED) {
            outcome.asExpected = false;
            if (!goOn) return outcome;
        }
    }
    return outcome;
}

}  // namespace jrv
