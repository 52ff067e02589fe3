// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// How `send` judges the answers it receives: a connect refusal, and the
// answers it was told to expect, in order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jrv {

// A whole connect answer without an authorization code whose return code is not 0.
bool IsConnectRefusal(std::span<const uint8_t> packet);

// The answers --expect names and how far they were matched.
struct ExpectedAnswers {
    std::vector<std::vector<uint8_t>> packets;
    size_t matched = 0;
    bool differed = false;
    std::string report;  // what differed, both packets, once differed
};

// Compares the next received answer with the next expected one. False at the
// first difference (report says which answer and shows both) and for every
// answer after it; answers beyond the expected ones are not judged.
bool CheckAnswer(ExpectedAnswers& expected, std::span<const uint8_t> packet);

// After the last answer: false, with report, when an expected answer is
// missing or one differed.
bool AllAnswersMatched(ExpectedAnswers& expected);

}  // namespace jrv
