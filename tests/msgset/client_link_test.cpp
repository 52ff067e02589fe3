// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The runners' link over a real client on 127.0.0.1: each send is told its own
// end while others send, and the watch learns what the client read of a sent packet.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "client/cloud_client.h"
#include "msgset/auto_ping.h"
#include "msgset/message_link.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

// Listens without accepting: the kernel completes the connection and takes
// what is sent into its buffers.
class Listener {
public:
    Listener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(socket_, 4), 0);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(socket_); }
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST(ClientLinkTest, EachSendIsToldItsOwnEndWhileOthersSend) {
    Listener listener;
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents({}, watch));
    client.SetServer("127.0.0.1", listener.Port());
    CClientLink link(client);
    // A connect request with another protocol name and a keep-alive of 42 s.
    const SharedBytes connect{0x10, 0x09, 0x00, 0x03, 'X', 'Y', 'Z', 0x02, 0x00, 0x00, 0x2A};
    ASSERT_TRUE(link.SendPacket(connect, "connect"));
    EXPECT_EQ(watch.LastKeepAlive(), uint16_t{42});
    EXPECT_EQ(DefaultPingInterval(watch), std::chrono::milliseconds(37800));

    // Sends of nothing through the link between another thread's pings, as
    // the page's sends come between a runner's: none is taken for sent.
    constexpr int ROUNDS = 200;
    const SharedBytes ping{0xC0, 0x00};
    std::thread page([&] {
        for (int i = 0; i < ROUNDS; ++i) EXPECT_EQ(client.SendPacket(ping, "ping"), SendOutcome::SENT);
    });
    int takenForSent = 0;
    for (int i = 0; i < ROUNDS; ++i) takenForSent += link.SendPacket({}, "") ? 1 : 0;
    page.join();
    EXPECT_EQ(takenForSent, 0);
    EXPECT_EQ(watch.Counts().sent, uint64_t{ROUNDS + 1});
}

}  // namespace
}  // namespace jrv
