// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Real TCP peers on 127.0.0.1 for the page tests: a cloud server for the
// debugger and, for the simulated server, the shared test device, whose waits
// keep the Qt event loop running here, since the pages answer on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "packets.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "test_device.h"

namespace jrv {

using Bytes = std::vector<uint8_t>;
using test::ConnectPacket;
using test::TestDevice;

// Listens on a port the system chooses, accepts one connection on its own
// thread, collects what comes and, once `replyAfter` bytes have come, sends
// `reply` once.
class CTestCloudServer {
public:
    CTestCloudServer(size_t replyAfter, Bytes reply);
    ~CTestCloudServer();

    int Port() const { return port_; }
    Bytes Received() const;
    bool Accepted() const { return accepted_; }

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    size_t replyAfter_;
    Bytes reply_;
    std::atomic<bool> accepted_{false};
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    Bytes received_;
    std::thread thread_;
};

// The simulated server itself on 127.0.0.1, its handlers on its network
// thread: the rules of a real server (a close for a missing connect request,
// a refusal of a second one) for the debugger's runners.
class CHeadlessServer {
public:
    CHeadlessServer();
    ~CHeadlessServer() { socket_.Stop(); }  // before the server it calls goes

    int Port() const { return socket_.LocalPort(); }

private:
    CTCPSocket socket_;
    CSimulatedServer server_{socket_};
};

// A port on 127.0.0.1 whose listen queue is full: a connect to it is never answered.
class CSilentPort {
public:
    CSilentPort();
    ~CSilentPort();
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// Makes every TestDevice of the program wait with the Qt event loop running,
// so a page that answers on it can answer.
void WaitForDevicesWithEventsRunning();

}  // namespace jrv
