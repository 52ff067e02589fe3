// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of one connect attempt: the address walk, its time-out and resolution.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "client/connect_attempt.h"
#include "test_peer.h"

namespace jrv {
namespace {

using namespace std::chrono_literals;
using test::RefusingPort;
using test::SilentPort;
using test::TestPeer;

constexpr uint64_t ATTEMPT_TAG = 1;

NetAddress Loopback(int port) {
    NetAddress address;
    EXPECT_TRUE(ParseAddress("127.0.0.1", static_cast<uint16_t>(port), address));
    return address;
}

// Runs the loop on the calling thread, handing the attempt its readiness,
// until `over` holds (or the safety deadline passes).
void RunLoop(CEventLoop& loop, const std::shared_ptr<ConnectAttempt>& attempt, const std::function<bool()>& over) {
    bool expired = false;
    loop.AddTimer(CEventLoop::Clock::now() + test::SAFETY_DEADLINE, [&] { expired = true; });
    loop.Run([&](std::span<const Readiness> ready) {
        for (const Readiness& readiness : ready) {
            if (readiness.tag == attempt->Tag()) attempt->OnReady();
        }
        loop.RunTasks();
        return !over() && !expired;
    });
}

// Runs one attempt to its end; the port connected to, or 0 when it failed.
template <typename... Target>
int RunAttempt(std::chrono::milliseconds timeout, Target&&... target) {
    CEventLoop loop;
    bool done = false;
    int connectedPort = 0;
    const auto attempt = ConnectAttempt::Start(loop, ATTEMPT_TAG, std::forward<Target>(target)..., timeout,
                                               [&](std::unique_ptr<CStreamSocket> socket) {
                                                   done = true;
                                                   Endpoint peer;
                                                   if (socket && PeerEndpoint(socket->Handle(), peer)) {
                                                       connectedPort = peer.port;
                                                   }
                                               });
    RunLoop(loop, attempt, [&] { return done; });
    EXPECT_TRUE(done);
    return connectedPort;
}

TEST(ConnectAttempt, TriesTheAddressesInOrderUntilOneAccepts) {
    TestPeer peer;
    RefusingPort refusing, refusingToo;
    EXPECT_EQ(RunAttempt(5s, std::vector{Loopback(refusing.Port()), Loopback(peer.Port())}), peer.Port());
    EXPECT_TRUE(peer.Accept());
    EXPECT_EQ(RunAttempt(5s, std::vector{Loopback(refusing.Port()), Loopback(refusingToo.Port())}), 0);
    EXPECT_EQ(RunAttempt(5s, std::vector<NetAddress>{}), 0);
}

TEST(ConnectAttempt, GivesUpAfterTheTimeOutForAllAddressesTogether) {
    SilentPort silent;
    TestPeer peer;
    EXPECT_EQ(RunAttempt(100ms, std::vector{Loopback(silent.Port())}), 0);
    // The second address would accept, but the silent first one uses up the 100 ms they share.
    EXPECT_EQ(RunAttempt(100ms, std::vector{Loopback(silent.Port()), Loopback(peer.Port())}), 0);
}

TEST(ConnectAttempt, CancelEndsAPendingConnectAtOnce) {
    SilentPort silent;
    CEventLoop loop;
    int calls = 0;
    bool connected = false;
    auto attempt = ConnectAttempt::Start(loop, ATTEMPT_TAG, std::vector{Loopback(silent.Port())}, 60s,
                                         [&](std::unique_ptr<CStreamSocket> socket) {
                                             ++calls;
                                             connected = socket != nullptr;
                                         });
    loop.Post([&] { attempt->Cancel(); });
    RunLoop(loop, attempt, [&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(connected);
    attempt->Cancel();  // over already: no second call
    EXPECT_EQ(calls, 1);
}

TEST(ConnectAttempt, ResolvesTheHostWithThePortAsService) {
    TestPeer peer;
    EXPECT_EQ(RunAttempt(5s, std::string("127.0.0.1"), peer.Port()), peer.Port());
    EXPECT_EQ(RunAttempt(5s, std::string("localhost"), peer.Port()), peer.Port());
    // The resolver would take 65536 + port as port; such ports fail instead.
    EXPECT_EQ(RunAttempt(5s, std::string("127.0.0.1"), 65536 + peer.Port()), 0);
    EXPECT_EQ(RunAttempt(5s, std::string("127.0.0.1"), -1), 0);
    // The top-level name "invalid" is reserved and never resolves.
    EXPECT_EQ(RunAttempt(5s, std::string("no-such-host.invalid"), peer.Port()), 0);
}

}  // namespace
}  // namespace jrv
