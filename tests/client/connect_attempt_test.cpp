// Tests of one connect attempt: the address walk, its time-out and resolution.
#include <gtest/gtest.h>

#include "client/connect_attempt.h"
#include "test_peer.h"

namespace jrv {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;
using test::RefusingPort;
using test::SilentPort;
using test::TestPeer;

// Drives ConnectAttempt against loopback ports that accept, refuse or stay silent, and checks the
// optional socket its callback gets. RunAttempt runs an attempt to its end on its own io_context
// and reduces the result to a port number. The cancel test keeps the attempt itself, since it has
// to act while the connect is pending.
tcp::endpoint Loopback(int port) { return {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}; }

// Runs one attempt to its end; the port connected to, or 0 when it failed.
template <typename... Target>
int RunAttempt(std::chrono::milliseconds timeout, Target&&... target) {
    asio::io_context io;
    bool done = false;
    int connectedPort = 0;
    // The pack is either a list of endpoints or a host and a port, so one helper serves both forms
    // of Start.
    ConnectAttempt::Start(io, std::forward<Target>(target)..., timeout, [&](std::optional<tcp::socket> socket) {
        done = true;
        if (socket) connectedPort = socket->remote_endpoint().port();
    });
    // Returns as soon as no work is left; the deadline only bounds an attempt that hangs, which
    // done then shows.
    io.run_for(test::SAFETY_DEADLINE);
    EXPECT_TRUE(done);
    return connectedPort;
}

TEST(ConnectAttempt, TriesTheAddressesInOrderUntilOneAccepts) {
    TestPeer peer;
    RefusingPort refusing, refusingToo;
    EXPECT_EQ(RunAttempt(5s, std::vector{Loopback(refusing.Port()), Loopback(peer.Port())}), peer.Port());
    EXPECT_TRUE(peer.Accept());
    EXPECT_EQ(RunAttempt(5s, std::vector{Loopback(refusing.Port()), Loopback(refusingToo.Port())}), 0);
    // With no address to try, the callback must still come, with no socket.
    EXPECT_EQ(RunAttempt(5s, std::vector<tcp::endpoint>{}), 0);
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
    asio::io_context io;
    int calls = 0;
    bool connected = false;
    auto attempt = ConnectAttempt::Start(io, std::vector{Loopback(silent.Port())}, 60s,
                                         [&](std::optional<tcp::socket> socket) {
                                             ++calls;
                                             connected = socket.has_value();
                                         });
    // Posted, so that the cancel runs inside the event loop.
    asio::post(io, [&] { attempt->Cancel(); });
    io.run_for(test::SAFETY_DEADLINE);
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
