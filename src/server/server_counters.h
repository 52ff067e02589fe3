// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the server has done so far, for live figures. Each network thread
// counts into its own shard's counters (one writer: a plain load and store,
// no locked add on the path of a packet); any thread may read them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "codec/message_catalogue.h"
#include "metrics/live_counter.h"

namespace jrv {

// Packets are counted by their place in MESSAGE_TYPES; the last place is for
// bytes that name no message type.
constexpr size_t COUNTED_PACKET_KINDS = MESSAGE_TYPES.size() + 1;

struct alignas(64) ServerCounters {
    std::array<CLiveCounter, COUNTED_PACKET_KINDS> packets;  // received from devices
    CLiveCounter answers;          // connect, ping and save-data answers handed to the transport
    CLiveCounter answersDropped;   // answers the transport could not queue
    CLiveCounter connectRefusals;  // connect requests answered with a refusal
    CLiveCounter closes;           // connections the server closed
    CLiveCounter commands;         // command requests pushed
    CLiveCounter bytesReceived;
    CLiveCounter bytesSent;
    CLiveCounter connections;      // opened; connections now = opened - gone
    CLiveCounter connectionsGone;
};

// The place of each first byte among the counters, looked up per packet:
// the first message type that byte names, else the last place.
inline constexpr std::array<uint8_t, 256> PACKET_KINDS = [] {
    std::array<uint8_t, 256> kinds{};
    kinds.fill(static_cast<uint8_t>(MESSAGE_TYPES.size()));
    for (size_t i = MESSAGE_TYPES.size(); i-- > 0;) kinds[MESSAGE_TYPES[i].type] = static_cast<uint8_t>(i);
    return kinds;
}();
static_assert(COUNTED_PACKET_KINDS <= 256);

// The place of a packet's type among the counters.
inline size_t PacketKindOf(uint8_t messageType) { return PACKET_KINDS[messageType]; }

// Every network thread's counters added up, and the server's gauges.
struct ServerFigures {
    std::array<uint64_t, COUNTED_PACKET_KINDS> packets{};
    uint64_t answers = 0;
    uint64_t answersDropped = 0;
    uint64_t connectRefusals = 0;
    uint64_t closes = 0;
    uint64_t commands = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t connectionsRefused = 0;  // closed at once: beyond the device or open-file limit
    uint64_t connections = 0;         // open now
    uint64_t pendingBytes = 0;        // held for packets not yet whole (as budgeted)
};

}  // namespace jrv
