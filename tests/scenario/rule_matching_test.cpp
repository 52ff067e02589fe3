// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Which packets a rule's conditions take.
#include <gtest/gtest.h>

#include "codec/message_catalogue.h"
#include "scenario/rule_matching.h"

namespace jrv {
namespace {

// A rule's conditions, the facts of one packet, and whether the conditions must take that packet.
struct MatchCase {
    const char* what;
    RuleMatch match;
    PacketFacts facts;
    bool matches;
};

// The defaults leave a condition out: an empty glob takes any device, 0 for nth or every counts
// nothing, and the time window runs from 0 without an end. A row therefore spells out just what it
// tests.
RuleMatch Match(int type, std::string glob = {}, uint32_t nth = 0, uint32_t every = 0,
                CountScope scope = CountScope::TYPE, int64_t fromMs = 0, int64_t toMs = NO_LIMIT) {
    return RuleMatch{type, std::move(glob), nth, every, scope, fromMs, toMs};
}

TEST(RuleMatching, EachConditionTakesOnlyItsPackets) {
    // The packet is the fifth of its device and the third of its type, at 1000 ms. The two counts
    // differ so that a mix-up of the scopes shows.
    const PacketFacts ping{MSG_PING, "sensor-7", 5, 3, 1000};
    // Every third takes count 3 and every second does not. A window includes its start and
    // excludes its end: 1000 to 2000 holds the packet, 0 to 1000 does not. The ID with a NUL byte
    // is given with its length of 3, since a plain literal would end at "a" and match "a*".
    const MatchCase cases[] = {
        {"no condition", Match(ANY_TYPE), ping, true},
        {"its type", Match(MSG_PING), ping, true},
        {"another type", Match(MSG_SAVE_DATA), ping, false},
        {"glob", Match(MSG_PING, "sensor-*"), ping, true},
        {"glob of one character", Match(MSG_PING, "sensor-?"), ping, true},
        {"glob of a set", Match(MSG_PING, "sensor-[0-6]"), ping, false},
        {"glob of another device", Match(MSG_PING, "lamp-*"), ping, false},
        {"nth of the type", Match(MSG_PING, "", 3), ping, true},
        {"nth of the device", Match(MSG_PING, "", 3, 0, CountScope::DEVICE), ping, false},
        {"nth of the device, its count", Match(MSG_PING, "", 5, 0, CountScope::DEVICE), ping, true},
        {"every third", Match(MSG_PING, "", 0, 3), ping, true},
        {"every second", Match(MSG_PING, "", 0, 2), ping, false},
        {"window holds it", Match(MSG_PING, "", 0, 0, CountScope::TYPE, 1000, 2000), ping, true},
        {"window ends before", Match(MSG_PING, "", 0, 0, CountScope::TYPE, 0, 1000), ping, false},
        {"window starts after", Match(MSG_PING, "", 0, 0, CountScope::TYPE, 1001), ping, false},
        {"empty ID and a glob", Match(ANY_TYPE, "*"), PacketFacts{MSG_PING, "", 1, 1, 0}, true},
        {"ID with a NUL byte", Match(ANY_TYPE, "a*"), PacketFacts{MSG_PING, std::string_view("a\0b", 3), 1, 1, 0},
         false},
    };
    for (const MatchCase& each : cases) EXPECT_EQ(RuleMatches(each.match, each.facts), each.matches) << each.what;
}

TEST(RuleMatching, FirstMatchingRuleInOrder) {
    Scenario scenario;
    scenario.rules.push_back({"pings", Match(MSG_PING), {}});
    scenario.rules.push_back({"all", Match(ANY_TYPE), {}});
    // Both rules take a ping, so the order decides and index 0 comes back.
    EXPECT_EQ(FindRule(scenario, PacketFacts{MSG_PING, "d", 1, 1, 0}), 0);
    EXPECT_EQ(FindRule(scenario, PacketFacts{MSG_SAVE_DATA, "d", 1, 1, 0}), 1);
    // Without the rule for any type, nothing takes the save packet, and the result is NO_RULE
    // instead of an index.
    scenario.rules.pop_back();
    EXPECT_EQ(FindRule(scenario, PacketFacts{MSG_SAVE_DATA, "d", 1, 1, 0}), NO_RULE);
}

}  // namespace
}  // namespace jrv
