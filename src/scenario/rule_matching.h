// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Which rule of a scenario answers a packet: the first whose every condition holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "scenario/scenario.h"

namespace jrv {

constexpr int NO_RULE = -1;

// The packet as the rules see it. The counts number the device's packets
// (by device ID, over all its connections) from 1, all of them and those of
// this packet's type.
struct PacketFacts {
    uint8_t messageType = 0;
    std::string_view deviceId;
    uint32_t deviceCount = 0;
    uint32_t typeCount = 0;
    int64_t sinceConnectMs = 0;  // since the TCP connection was accepted
};

bool RuleMatches(const RuleMatch& match, const PacketFacts& facts);
int FindRule(const Scenario& scenario, const PacketFacts& facts);

}  // namespace jrv
