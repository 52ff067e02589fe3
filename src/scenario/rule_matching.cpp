// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/rule_matching.h"

#include <fnmatch.h>

#include <string>

namespace jrv {

bool RuleMatches(const RuleMatch& match, const PacketFacts& facts) {
    if (match.messageType != ANY_TYPE && match.messageType != facts.messageType) return false;
    if (facts.sinceConnectMs < match.fromMs) return false;
    if (match.toMs != NO_LIMIT && facts.sinceConnectMs >= match.toMs) return false;
    const uint32_t count = match.scope == CountScope::DEVICE ? facts.deviceCount : facts.typeCount;
    if (match.nth != 0 && count != match.nth) return false;
    // Counts start at 1, so every = 3 matches packets 3, 6 and 9. The zero test also keeps the
    // modulo from dividing by zero.
    if (match.every != 0 && count % match.every != 0) return false;
    if (!match.deviceGlob.empty()) {
        // The ID may hold a NUL byte; it then cannot match a glob as text.
        const std::string id(facts.deviceId);
        if (id.find('\0') != std::string::npos || fnmatch(match.deviceGlob.c_str(), id.c_str(), 0) != 0) return false;
    }
    return true;
}

int FindRule(const Scenario& scenario, const PacketFacts& facts) {
    for (size_t i = 0; i < scenario.rules.size(); ++i) {
        if (RuleMatches(scenario.rules[i].match, facts)) return static_cast<int>(i);
    }
    return NO_RULE;
}

}  // namespace jrv
