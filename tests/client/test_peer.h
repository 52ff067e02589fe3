// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A small TCP server for the client tests, on 127.0.0.1 with a port the system
// chooses. The test drives it step by step from its own thread; every wait has a
// deadline only as a safety net.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace jrv::test {

constexpr std::chrono::seconds SAFETY_DEADLINE{10};

class TestPeer {
public:
    explicit TestPeer(int backlog = 8);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    int Port() const { return port_; }

    // Takes the next connection (closing the previous one); false when none came.
    bool Accept();
    // Sends on the accepted connection, whole and at once.
    void Send(std::span<const uint8_t> bytes);
    // Exactly count bytes, or fewer when the connection ends or the deadline passes.
    std::vector<uint8_t> Read(size_t count);
    // True when the client closed its side: the next read sees the end.
    bool WaitForEnd();
    // Ends the accepted connection with FIN, or with RST.
    void Close();
    void Reset();

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that refuses connections while this lives: bound, never
// listening, so no other socket can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where a connect neither succeeds nor fails: the listener's
// queue is full and further connection requests are dropped.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int Port() const { return peer_.Port(); }

private:
    TestPeer peer_{0};
    int filler_ = -1;
};

}  // namespace jrv::test
