// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Sending a list of messages in order, each after its delay, waiting for its
// expected answer when it has one, and marking how each went.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "codec/shared_bytes.h"
#include "msgset/message_set.h"

namespace jrv {

class CTrafficWatch;
class IMessageLink;

enum class StepMark { NONE, SENT, ANSWERED, DIFFERED, TIMED_OUT, NOT_SENT };

// The window's text of a mark ("已发送" ...) and the command line's word ("sent" ...).
std::string_view StepMarkText(StepMark mark);
std::string_view StepMarkWord(StepMark mark);

struct SequenceStep {
    std::string name;
    SharedBytes bytes;  // converted once from hexText; every send of the step shares them
    std::string hexText;
    int delayMs = 0;
    Expectation expect;
};

// Encodes the messages into steps; false with the refused message's index and
// the encode action's text.
bool BuildSequence(std::span<const StoredMessage> messages, WireEncoding encoding, std::vector<SequenceStep>& steps,
                   size_t& refused, std::string& message);

struct SequenceOutcome {
    size_t marked = 0;       // steps that got a mark
    bool asExpected = true;  // no step differed, timed out or failed to go out
    bool stopped = false;    // the stop token ended it
};

// mark is called as each step gets its mark (SENT first, then the answer's),
// with the answer's hex text or the reason as detail.
using StepMarked = std::function<void(size_t step, StepMark mark, std::string_view detail)>;

// Runs on the calling thread until the last step, the first step that went
// otherwise than expected (unless goOn), or the stop.
SequenceOutcome RunSequence(std::span<const SequenceStep> steps, IMessageLink& link, CTrafficWatch& watch, bool goOn,
                            std::stop_token stop, const StepMarked& mark);

}  // namespace jrv
