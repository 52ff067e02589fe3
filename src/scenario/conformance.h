// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CConformance: the checks of each device connection against what a device
// must do, recorded as the server sees the packets and sends its answers.
// Calls for one connection come where its network thread's handlers run;
// what several connections share (refusals by device ID, the finished
// reports) is locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenario/scenario.h"
#include "server/server_hook.h"

namespace jrv {

// Milliseconds of a steady clock; replaceable so tests can move time.
using MsClock = std::function<int64_t()>;
int64_t SteadyMs();

// The checks, in the order a report lists them.
enum class Check { CONNECT_FIRST, RESULT_CODES, KEEP_ALIVE, SAVE_NUMBERS, BACKOFF, PUSH_ANSWERED };
constexpr size_t CHECK_COUNT = 6;
const char* CheckName(Check check);

struct CheckResult {
    Check check = Check::CONNECT_FIRST;
    bool passed = true;
    std::string message;    // on failure: the rule broken and how
    std::string packetHex;  // the packet that broke it, if one did
    std::string listing;    // its listing
};

struct ConnectionReport {
    std::string deviceId;
    std::string address;
    uint32_t port = 0;
    int64_t startMs = 0;
    int64_t endMs = 0;
    bool open = false;  // still connected when the report was made
    std::vector<CheckResult> checks;  // one per check, in order

    bool Passed() const;
    std::string SuiteName() const;  // "<device ID> <address>:<port>"
};

class CConformance {
public:
    explicit CConformance(const ConformanceSettings& settings, size_t loops, MsClock clock = SteadyMs);

    void OnAccepted(size_t loop, const DeviceRecord& record);
    void OnPacket(const PacketSeen& seen);
    // Bytes that went to the device (after whatever a scenario did to them).
    void OnSent(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes);
    // A command request was pushed; the device must answer it within expectMs (NO_LIMIT: not expected).
    void OnPushed(size_t loop, SocketHandle socket, int64_t expectMs);
    void OnGone(size_t loop, const DeviceRecord& record);

    // Called (where the connection's handlers run) each time a connection ends, with the number ended so far.
    void SetEndListener(std::function<void(size_t)> listener) { endListener_ = std::move(listener); }
    size_t EndedCount() const { return ended_.load(); }

    // The ended connections, then those still open, as they stand now. Only
    // while no handler runs (after the stop, or on the handlers' own thread).
    std::vector<ConnectionReport> Reports();

private:
    struct Push {
        int64_t sentMs = 0;
        int64_t expectMs = NO_LIMIT;
    };
    struct Connection {
        ConnectionReport report;
        uint64_t sequence = 0;  // order of acceptance
        int64_t lastPacketMs = 0;
        int64_t keepAliveMs = 0;  // from the connect request; 0: not known
        size_t packets = 0;
        bool accepted = false;  // its connect was answered with success
        std::vector<uint16_t> unacknowledged;
        std::vector<Push> pushes;
    };
    using Connections = std::unordered_map<SocketHandle, Connection>;

    Connection* Find(size_t loop, SocketHandle socket);
    static void Fail(Connection& connection, Check check, std::string message, const PacketSeen* seen);
    void Finish(Connection& connection, int64_t endMs, bool open);

    ConformanceSettings settings_;
    MsClock clock_;
    std::vector<Connections> loops_;
    std::mutex sharedLock_;
    std::unordered_map<std::string, int64_t> refusedAt_;  // device ID: when its connect was last refused
    std::vector<ConnectionReport> finished_;
    std::atomic<size_t> ended_{0};
    std::atomic<uint64_t> accepted_{0};
    std::function<void(size_t)> endListener_;
};

}  // namespace jrv
