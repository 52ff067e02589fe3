// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A scenario: ordered rules that shape the simulated server's answers to
// chosen packets of chosen devices, and the settings of the conformance
// checks. Read from a JSON file (scenario_reader.h); plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jrv {

constexpr int SCENARIO_FORMAT = 1;
constexpr int ANY_TYPE = -1;
constexpr int64_t NO_LIMIT = -1;
constexpr int64_t DEFAULT_MIN_BACKOFF_MS = 1000;

// Which packets count for nth and every: all of the device's, or those of the rule's type.
enum class CountScope { DEVICE, TYPE };

struct RuleMatch {
    int messageType = ANY_TYPE;
    std::string deviceGlob;  // empty: any device
    uint32_t nth = 0;        // only the nth counted packet (from 1); 0: any
    uint32_t every = 0;      // every nth counted packet; 0: any
    CountScope scope = CountScope::TYPE;
    int64_t fromMs = 0;       // window since the TCP connection was accepted
    int64_t toMs = NO_LIMIT;  // exclusive; NO_LIMIT: open
};

enum class ActionKind { CODE, DELAY, DROP, TWICE, PIECES, HEX, CLOSE, STOP_READING, PUSH };

struct RuleAction {
    ActionKind kind = ActionKind::DROP;
    uint8_t code = 0;            // CODE: connect return code 1..9, or save acknowledgement result 1..255
    int64_t ms = 0;              // DELAY: the delay (the least when maxMs is set); STOP_READING: how long; PUSH: after the packet
    int64_t maxMs = NO_LIMIT;    // DELAY: a random delay from ms to maxMs
    size_t pieceBytes = 1;       // PIECES
    int64_t gapMs = 0;           // PIECES: between two pieces
    std::vector<uint8_t> bytes;  // HEX: sent in place of the answer; PUSH: the command body
    bool closeBefore = false;    // CLOSE: without the answer
    uint8_t closeReason = 0;     // CLOSE: a close message with this reason first; 0: none
    int64_t expectAnswerMs = NO_LIMIT;  // PUSH: the device must answer the command within this
};

struct ScenarioRule {
    std::string name;
    RuleMatch match;
    RuleAction action;
};

struct ConformanceSettings {
    int64_t minBackoffMs = DEFAULT_MIN_BACKOFF_MS;  // after a refused connect
};

struct Scenario {
    std::string name;
    std::vector<ScenarioRule> rules;
    ConformanceSettings checks;
    std::vector<std::string> filesOutside;  // push files read from outside its folder (as written), when allowed
};

// The name of an action kind as the file writes it.
const char* ActionKindName(ActionKind kind);

}  // namespace jrv
