// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A simulated server on 127.0.0.1 with a scenario and the conformance checks
// attached, its handlers on the network thread as headless. The server's clock
// stands still until the test moves it; the rules, the checks and the timers of
// the actions all read that clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_probes.h"
#include "packets.h"
#include "scenario/conformance.h"
#include "scenario/scenario_reader.h"
#include "scenario/scenario_run.h"
#include "scheduled_transport.h"
#include "server/server_clock.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "test_device.h"

namespace jrv::test {

using Bytes = std::vector<uint8_t>;
using SteadyTime = std::chrono::steady_clock;

class ScenarioFixture : public ::testing::Test {
protected:
    // Starts the server with the scenario's JSON text.
    void Start(std::string_view json) {
        Scenario scenario;
        const ScenarioRefusal refusal = ReadScenario(json, "", scenario);
        ASSERT_EQ(refusal.line, 0) << RefusalText("scenario", refusal);
        const ServerClock serverClock = [this] { return start + std::chrono::milliseconds(timers.NowMs()); };
        const MsClock clock = [serverClock] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(serverClock().time_since_epoch()).count();
        };
        server = std::make_unique<CSimulatedServer>(socket, DEFAULT_WIRE_ENCODING, serverClock);
        server->Log().SetEntryListener([this](std::string_view entry) {
            std::lock_guard guard(lock);
            entries.emplace_back(entry);
        });
        conformance = std::make_unique<CConformance>(scenario.checks, 1, clock);
        run = std::make_unique<CScenarioRun>(*server, timers, std::move(scenario), conformance.get(), clock);
        server->SetHook(run.get());
        ASSERT_EQ(socket.Listen(0), 1);
        ASSERT_EQ(socket.StartThread(*server), 1);
        port = socket.LocalPort();
    }
    void TearDown() override { socket.Stop(); }

    // Moves the server's clock on; the actions' timers due meanwhile have run when it returns.
    void Advance(int64_t ms) { timers.Advance(std::chrono::milliseconds(ms)); }

    // Connects and sends a first-method connect request for the ID.
    void Open(TestDevice& device, std::string_view deviceId) {
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(device.Send(ConnectPacket(deviceId)));
    }
    void OpenAccepted(TestDevice& device, std::string_view deviceId) {
        Open(device, deviceId);
        ASSERT_EQ(device.Read(4), (Bytes{0x20, 0x02, 0x00, 0x00}));
    }

    // Stops the server (its threads end) and gives the reports.
    std::vector<ConnectionReport> StopAndReport() {
        socket.Stop();
        return conformance->Reports();
    }
    // Waits until n connections have ended.
    bool WaitEnded(size_t n) {
        const auto deadline = SteadyTime::now() + std::chrono::seconds(5);
        while (conformance->EndedCount() < n) {
            if (SteadyTime::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    std::string AllEntries() {
        std::lock_guard guard(lock);
        std::string all;
        for (const auto& entry : entries) all += entry;
        return all;
    }

    CTCPSocket socket;
    ScheduledTransport timers{socket};
    const std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    std::unique_ptr<CSimulatedServer> server;
    std::unique_ptr<CConformance> conformance;
    std::unique_ptr<CScenarioRun> run;
    int port = 0;
    std::mutex lock;
    std::vector<std::string> entries;
};

}  // namespace jrv::test
