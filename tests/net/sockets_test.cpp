// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Plain sockets on 127.0.0.1: a listener, a connecting socket, the ends'
// addresses as text, and a wait on a few descriptors.
#include <gtest/gtest.h>

#include <array>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/listener.h"
#include "net/resolve.h"
#include "net/stream_socket.h"
#include "net/wait.h"

namespace jrv::test {
namespace {

// Runs the socket layer over the loopback interface, in one thread and without a helper server.
// The test holds both the client and the accepted peer, so it waits through WaitFor until the
// effect of one end can be seen at the other before it goes on. Address text, name lookup and the
// wait itself are checked apart from that. The limit below ends a stuck wait; a wait that succeeds
// returns sooner.
constexpr int WAIT_MS = 5000;

// Asks for a wanted bit, not just a ready count: an error or hang-up can also make the wait return
// 1.
bool WaitFor(int descriptor, int16_t wanted) {
    WaitItem item{descriptor, wanted, 0};
    return WaitForAny({&item, 1}, WAIT_MS) == 1 && (item.found & wanted) != 0;
}

TEST(AddressTest, TextOfIpv4Ipv6AndMappedAddresses) {
    struct Case {
        const char* text;
        const char* shown;
    };
    for (const Case& each : {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"},
                             Case{"::ffff:10.1.2.3", "10.1.2.3"}, Case{"fe80::1", "fe80::1"}}) {
        NetAddress address;
        ASSERT_TRUE(ParseAddress(each.text, 5000, address)) << each.text;
        Endpoint endpoint;
        ASSERT_TRUE(EndpointOf(address, endpoint)) << each.text;
        EXPECT_EQ(endpoint.address, each.shown);
        EXPECT_EQ(endpoint.port, 5000);
    }
    NetAddress address;
    for (const char* wrong : {"", "localhost", "1.2.3", "::g", "1.2.3.4.5"}) EXPECT_FALSE(ParseAddress(wrong, 1, address));
}

TEST(ListenerTest, AConnectionIsTakenWithBothEndsAndCarriesBytesBothWays) {
    CDescriptor listener;
    // Port 0 lets the system pick a free port, which is read back below; a fixed number could
    // already be in use.
    ASSERT_EQ(OpenListener("127.0.0.1", 0, 4, listener), 0);
    Endpoint local;
    ASSERT_TRUE(LocalEndpoint(listener.Get(), local));
    EXPECT_EQ(local.address, "127.0.0.1");
    ASSERT_NE(local.port, 0);

    CDescriptor none;
    EXPECT_TRUE(IsWouldBlock(AcceptConnection(listener.Get(), none)));

    NetAddress address;
    ASSERT_TRUE(ParseAddress("127.0.0.1", local.port, address));
    CStreamSocket client;
    bool connected = false;
    // True means the attempt has begun, not that the connection stands. The wait for writability
    // further down is what marks its end.
    ASSERT_TRUE(client.Connect(address, connected));
    ASSERT_TRUE(WaitFor(listener.Get(), WAIT_READABLE));
    CDescriptor peer;
    Endpoint remote;
    ASSERT_EQ(AcceptConnection(listener.Get(), peer, &remote), 0);
    EXPECT_EQ(remote.address, "127.0.0.1");
    ASSERT_TRUE(WaitFor(client.Handle(), WAIT_WRITABLE));
    EXPECT_TRUE(client.Connected());
    Endpoint fromPeer;
    ASSERT_TRUE(PeerEndpoint(peer.Get(), fromPeer));
    EXPECT_EQ(fromPeer.port, remote.port);

    const std::vector<uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(client.Send(bytes), 3);
    ASSERT_TRUE(WaitFor(peer.Get(), WAIT_READABLE));
    std::array<uint8_t, 8> into{};
    ASSERT_EQ(::read(peer.Get(), into.data(), into.size()), 3);
    EXPECT_EQ(into[2], 3);
    // The peer has sent nothing: an open but silent connection must differ from the 0 that marks
    // its end.
    EXPECT_EQ(client.Receive(into), SOCKET_WOULD_BLOCK);
    peer.Close();
    ASSERT_TRUE(WaitFor(client.Handle(), WAIT_READABLE));
    EXPECT_EQ(client.Receive(into), 0);  // the peer closed
}

TEST(ListenerTest, AnAddressThatIsNoAddressIsRefused) {
    CDescriptor listener;
    EXPECT_EQ(OpenListener("no.such.address", 0, 4, listener), EINVAL);
    EXPECT_FALSE(listener.IsOpen());
}

TEST(ResolveTest, ANumericHostResolvesAndAFailureSaysWhy) {
    NetAddress address;
    std::string message;
    ASSERT_TRUE(ResolveTcp("127.0.0.1", 80, address, message));
    Endpoint endpoint;
    ASSERT_TRUE(EndpointOf(address, endpoint));
    EXPECT_EQ(endpoint.address, "127.0.0.1");
    EXPECT_EQ(endpoint.port, 80);
    // The top-level name invalid is reserved, so no real host can answer to it.
    EXPECT_FALSE(ResolveTcp("nosuch.invalid", 80, address, message));
    EXPECT_FALSE(message.empty());
}

TEST(WaitTest, ARaisedFlagIsReadableAndAClosedDescriptorIsInvalid) {
    CRaisedFlag flag;
    WaitItem items[2] = {{flag.Get(), WAIT_READABLE, 0}, {NO_DESCRIPTOR, WAIT_READABLE, 0}};
    EXPECT_EQ(WaitForAny(items, 0), 0);
    flag.Raise();
    EXPECT_EQ(WaitForAny(items, WAIT_MS), 1);
    EXPECT_NE(items[0].found & WAIT_READABLE, 0);
    EXPECT_EQ(items[1].found, 0);  // a negative descriptor is passed over
    // A duplicate is closed so that the flag keeps its own descriptor. Nothing may open a
    // descriptor before the wait, since the system could hand out the same number again and make
    // it valid.
    CDescriptor closed(::dup(flag.Get()));
    const int number = closed.Get();
    closed.Close();
    WaitItem gone{number, WAIT_READABLE, 0};
    EXPECT_EQ(WaitForAny({&gone, 1}, 0), 1);
    EXPECT_NE(gone.found & WAIT_INVALID, 0);
}

}  // namespace
}  // namespace jrv::test
