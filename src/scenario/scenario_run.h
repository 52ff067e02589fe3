// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CScenarioRun: a scenario applied to a running simulated server, and the
// conformance checks fed from it. The server calls it as its hook; timed
// actions run on the device's network thread's timers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenario/conformance.h"
#include "scenario/scenario.h"
#include "server/device_transport.h"
#include "server/server_hook.h"

namespace jrv {

class CSimulatedServer;

// " 场景规则作用于设备<id> [<address>:<port>] -- 规则<n> "<name>": <action>"
inline constexpr std::string_view SCENARIO_RULE_VERB = " 场景规则作用于设备";

class CScenarioRun final : public CServerHook {
public:
    // conformance may be null (no report wanted); neither is owned.
    CScenarioRun(CSimulatedServer& server, CDeviceTransport& transport, Scenario scenario, CConformance* conformance,
                 MsClock clock = SteadyMs);

    // The switch of the window: off, no rule applies (the checks go on).
    void SetRulesEnabled(bool enabled) { enabled_ = enabled; }
    bool RulesEnabled() const { return enabled_; }
    const Scenario& Rules() const { return scenario_; }

    void OnDeviceAccepted(size_t loop, const DeviceRecord& record) override;
    AnswerDecision OnPacket(const PacketSeen& seen) override;
    bool OnSend(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes, bool shaped) override;
    void OnDeviceGone(size_t loop, const DeviceRecord& record) override;

private:
    struct Connection {
        std::string deviceId;
        std::string address;
        uint16_t port = 0;
        int64_t acceptedMs = 0;
        int shapingRule = -1;  // the rule whose action the answer now being sent gets
    };
    struct Counts {
        uint32_t all = 0;
        std::unordered_map<uint8_t, uint32_t> byType;
    };
    struct CountShard {
        std::mutex lock;
        std::unordered_map<std::string, Counts> devices;
    };
    static constexpr size_t COUNT_SHARDS = 32;

    Connection* Find(size_t loop, SocketHandle socket);
    void Count(std::string_view deviceId, uint8_t type, uint32_t& all, uint32_t& ofType);
    void LogRule(const Connection& connection, int rule, std::string_view deviceId);
    void SendNow(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes);
    void SendLater(size_t loop, SocketHandle socket, int64_t ms, std::vector<uint8_t> bytes);
    void Push(size_t loop, SocketHandle socket, int rule);

    CSimulatedServer& server_;
    CDeviceTransport& transport_;
    Scenario scenario_;
    CConformance* conformance_;
    MsClock clock_;
    std::atomic<bool> enabled_{true};
    std::vector<std::unordered_map<SocketHandle, Connection>> loops_;
    std::array<CountShard, COUNT_SHARDS> counts_;
};

}  // namespace jrv
