// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CTCPSocket over real connections on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <numeric>

#include "recording_owner.h"
#include "server/tcp_socket.h"
#include "test_device.h"

namespace jrv::test {
namespace {

// Runs a CTCPSocket against an owner that records its notifications. Members are destroyed in
// reverse order, so owner goes before socket; TearDown therefore stops the network thread while
// the owner still exists.
class TcpSocketTest : public ::testing::Test {
protected:
    void TearDown() override { socket.Stop(); }  // before the owner it calls goes

    // Listens on a port the system picks and reads it back for the devices. Tests set limits,
    // owner thread and handlers before they call this, so that the first connection already meets
    // them.
    void Start() {
        ASSERT_EQ(socket.Listen(0), 1);
        ASSERT_EQ(socket.StartThread(owner), 1);
        port = socket.LocalPort();
    }
    // Connects a device and waits for its announcement.
    SocketHandle Connect(TestDevice& device) {
        // The list's length before connecting is the index of the new announcement. This holds
        // only while no other notification arrives in between, so tests connect their devices one
        // at a time.
        const size_t before = owner.List().size();
        EXPECT_TRUE(device.Connect(port));
        EXPECT_TRUE(owner.WaitCount(before + 1));
        return owner.List().at(before).socket;
    }

    CTCPSocket socket;
    RecordingOwner owner;
    int port = 0;
};

TEST_F(TcpSocketTest, LongSendArrivesInPiecesWithTheClientsOwnAddress) {
    Start();
    TestDevice device;
    const SocketHandle handle = Connect(device);
    std::vector<uint8_t> sent(3000);
    // The values count up and wrap after 255, so byte 256 is 0 again. A lost or misplaced piece
    // shows up in the comparison.
    std::iota(sent.begin(), sent.end(), uint8_t{0});
    ASSERT_TRUE(device.Send(sent));

    std::vector<uint8_t> received;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    for (;;) {
        // Wait for one more notification than the snapshot holds, never for one
        // after the last.
        const auto snapshot = owner.List();
        // The bytes are put together afresh from the whole snapshot in each round, so nothing is
        // counted twice. Kind 0 marks received data; the connect announcement is left out.
        received.clear();
        for (const auto& item : snapshot) {
            if (item.kind == 0) received.insert(received.end(), item.data.begin(), item.data.end());
        }
        if (received.size() >= sent.size() || std::chrono::steady_clock::now() >= deadline) break;
        owner.WaitCount(snapshot.size() + 1);
    }
    EXPECT_EQ(received, sent);
    const auto list = owner.List();
    EXPECT_EQ(list[0].kind, CLIENT_CONNECTED);
    for (const auto& item : list) {
        EXPECT_EQ(item.socket, handle);
        EXPECT_EQ(item.address, "127.0.0.1");
        EXPECT_EQ(item.port, device.LocalPort());  // host byte order, not swapped
        EXPECT_LE(item.data.size(), static_cast<size_t>(RECEIVE_CHUNK));
    }
}

TEST_F(TcpSocketTest, ClosedClientGivesOneDisconnectWithItsAddress) {
    Start();
    TestDevice first, second;
    Connect(first);
    Connect(second);
    first.Close();
    ASSERT_TRUE(owner.WaitCount(3));
    second.Close();
    ASSERT_TRUE(owner.WaitCount(4));
    const auto list = owner.List();
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 2u);
    // The test waits for the first device's disconnect before it closes the second, so the list is
    // connect, connect, disconnect, disconnect, and entry i + 2 belongs to entry i.
    for (int i : {0, 1}) {
        const Notification& connected = list[i];
        const Notification& gone = list[i + 2];
        EXPECT_EQ(gone.kind, CLIENT_DISCONNECTED);
        EXPECT_EQ(gone.socket, connected.socket);
        EXPECT_EQ(gone.address, connected.address);
        EXPECT_EQ(gone.port, connected.port);
        // Once the disconnect is announced the handle is no longer watched, and a late answer to
        // it is refused instead of reaching another connection.
        EXPECT_EQ(socket.SendTo(gone.socket, std::vector<uint8_t>{1}), SEND_NOT_WATCHED);
    }
    EXPECT_EQ(socket.ClientCount(), 0u);
}

TEST_F(TcpSocketTest, CallsOutOfOrderAreRefused) {
    EXPECT_EQ(socket.StartThread(owner), 0);  // before Listen
    EXPECT_EQ(socket.Stop(), 0);
    ASSERT_EQ(socket.Listen(0), 1);
    EXPECT_EQ(socket.Listen(0), 0);  // twice
    ASSERT_EQ(socket.StartThread(owner), 1);
    EXPECT_EQ(socket.StartThread(owner), 0);  // twice
    EXPECT_EQ(socket.Stop(), 1);
    EXPECT_EQ(socket.Stop(), 0);
    // Stop ends the use of the listening socket, so the thread can't be started again on it.
    // ListensAgainOnTheSamePortAfterStop shows the full order: Stop, ClearListening, Listen,
    // StartThread.
    EXPECT_EQ(socket.StartThread(owner), 0);  // after Stop, before a new Listen
    EXPECT_EQ(socket.Listen(70000), 0);
}

// Disconnect notifications tell of clients that left by themselves. A stop closes the clients from
// this side, so the owner must not count on such events to clear its own records.
TEST_F(TcpSocketTest, StopClosesEveryClientWithoutDisconnectEvents) {
    Start();
    TestDevice devices[3];
    for (auto& device : devices) Connect(device);
    EXPECT_EQ(socket.Stop(), 1);
    for (auto& device : devices) EXPECT_TRUE(device.WaitClosed());
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 0u);
    EXPECT_TRUE(socket.IsListening());  // the owner clears it
    TestDevice late;
    EXPECT_FALSE(late.Connect(port));  // the listening socket is closed too
}

TEST_F(TcpSocketTest, ListensAgainOnTheSamePortAfterStop) {
    Start();
    TestDevice device;
    Connect(device);
    ASSERT_EQ(socket.Stop(), 1);
    // Stop leaves IsListening true, and Listen refuses while it is set, so the owner has to clear
    // it first. The device stays connected up to the stop so that the port has a recent connection
    // when it is taken again.
    socket.ClearListening();
    ASSERT_EQ(socket.Listen(port), 1);
    ASSERT_EQ(socket.StartThread(owner), 1);
    EXPECT_EQ(socket.LocalPort(), port);
    TestDevice again;
    EXPECT_NE(Connect(again), NO_SOCKET);
}

TEST_F(TcpSocketTest, CloseClientAndSendToOnUnwatchedSockets) {
    Start();
    TestDevice device;
    const SocketHandle handle = Connect(device);
    const std::vector<uint8_t> bytes{0xD0, 0x00};
    // A handle far from the one in use stands for a client that the socket does not know. SendTo
    // reports it and CloseClient ignores it, so a handler may use a handle that has just gone.
    EXPECT_EQ(socket.SendTo(handle + 1000, bytes), SEND_NOT_WATCHED);
    socket.CloseClient(handle + 1000);  // nothing happens
    EXPECT_EQ(socket.SendTo(handle, bytes), 2);
    EXPECT_EQ(device.Read(2), bytes);
    socket.CloseClient(handle);
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_EQ(socket.SendTo(handle, bytes), SEND_NOT_WATCHED);
    // Closing twice is harmless, and a close asked for by the owner gives no disconnect
    // notification.
    socket.CloseClient(handle);
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 0u);
}

// More than the socket's buffers take: the rest goes as the device reads, in
// order, and a close waits for it.
TEST_F(TcpSocketTest, BackedUpSendsArriveWholeBeforeTheClose) {
    constexpr size_t PIECE = size_t{256} << 10;
    constexpr size_t PIECES = 32;
    // 32 pieces of 256 KiB make 8 MiB. The queue may hold all of it, so no piece is refused
    // however little the connection takes at once.
    socket.SetMaxQueuedSend(PIECE * PIECES);
    Start();
    TestDevice device;
    const SocketHandle handle = Connect(device);
    std::vector<uint8_t> sent(PIECE * PIECES);
    // The second term shifts the pattern every 4096 bytes; without it the values would repeat
    // every 256. Piece 0 starts with 0 and piece 1 with 64, so swapped neighbours are noticed.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    const size_t half = sent.size() / 2;
    auto sendPieces = [&](size_t from, size_t to) {
        for (size_t at = from; at < to; at += PIECE) {
            // SendTo reports the full piece even when part of it is only queued. The assertion
            // leaves just the lambda, not the test.
            ASSERT_EQ(socket.SendTo(handle, std::span(sent).subspan(at, PIECE)), static_cast<int>(PIECE));
        }
    };
    sendPieces(0, half);  // backed up while the connection is open
    // No further SendTo happens during this read, so the queued rest must go out as room appears.
    EXPECT_EQ(device.Read(half), std::vector<uint8_t>(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(half)));
    sendPieces(half, sent.size());  // and while it closes
    // The second half may still be queued at this point. The close has to wait until it is sent,
    // and the device must see all of it before the end.
    socket.CloseClient(handle);
    EXPECT_EQ(device.Read(sent.size() - half), std::vector<uint8_t>(sent.begin() + static_cast<ptrdiff_t>(half), sent.end()));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 0u);
}

TEST_F(TcpSocketTest, HandlersMayAnswerAndCloseDuringTheNotification) {
    // The handler calls back into the socket from within its own notification, so neither call may
    // wait for that notification to finish. It echoes what came and closes after a piece that
    // starts with q; WaitClosed drops that last echo.
    owner.onData = [&](const ClientEvent& event, int count) {
        socket.SendTo(event.socket, std::span(event.data, static_cast<size_t>(count)));
        if (event.data[0] == 'q') socket.CloseClient(event.socket);
    };
    Start();
    TestDevice device;
    Connect(device);
    const std::vector<uint8_t> hello{'h', 'i'};
    ASSERT_TRUE(device.Send(hello));
    EXPECT_EQ(device.Read(2), hello);
    ASSERT_TRUE(device.Send(std::vector<uint8_t>{'q'}));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 0u);
}

TEST_F(TcpSocketTest, ConnectionsBeyondTheLimitAreRefusedUnannounced) {
    socket.SetMaxClients(2);
    Start();
    TestDevice devices[2];
    for (auto& device : devices) Connect(device);
    TestDevice third;
    // The system completes the connection before the server decides on it, so connecting succeeds
    // even beyond the limit. The refusal shows as a close straight after.
    ASSERT_TRUE(third.Connect(port));
    EXPECT_TRUE(third.WaitClosed());
    devices[0].Close();  // room again: the next one is taken
    // Two connects and one disconnect make three, with nothing for the refused device. Waiting for
    // the disconnect makes sure that its place is free before the fourth connects.
    ASSERT_TRUE(owner.WaitCount(3));
    TestDevice fourth;
    EXPECT_NE(Connect(fourth), NO_SOCKET);
    EXPECT_EQ(owner.Count(CLIENT_CONNECTED), 3u);
}

TEST_F(TcpSocketTest, LimitStaysWithinTheOpenFileLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Asks for far more than the process can open. The limit is read after Listen and must leave
    // RESERVED_DESCRIPTORS free for other uses.
    socket.SetMaxClients(SIZE_MAX);
    ASSERT_EQ(socket.Listen(0), 1);
    EXPECT_LE(socket.MaxClients(), limit.rlim_cur - RESERVED_DESCRIPTORS);
}

// At the open-file limit (lowered after Listen, so the device limit is not
// what stops it) the oldest silent connection makes room as at the device limit.
TEST_F(TcpSocketTest, AtTheOpenFileLimitTheOldestSilentConnectionMakesRoom) {
    socket.SetSilentGrace(std::chrono::milliseconds(0));
    Start();
    TestDevice silent[2];
    const SocketHandle oldest = Connect(silent[0]);
    Connect(silent[1]);
    const size_t before = owner.List().size();
    // The newcomer's own end takes the lowest free descriptor; the server's
    // accept would need the next one, which the lowered limit forbids.
    const int own = dup(0), next = dup(0);
    close(own);
    close(next);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    TestDevice fresh;
    const bool connected = fresh.Connect(port);
    const bool announced = connected && owner.WaitCount(before + 2);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(announced);
    const auto list = owner.List();
    EXPECT_EQ(list[before].kind, CLIENT_EVICTED);
    EXPECT_EQ(list[before].socket, oldest);
    EXPECT_EQ(list[before + 1].kind, CLIENT_CONNECTED);
    EXPECT_TRUE(silent[0].WaitClosed());
    EXPECT_EQ(socket.ClientCount(), 2u);
}

TEST_F(TcpSocketTest, PostedTasksRunOnTheNetworkThread) {
    // Without a running network thread there is nothing to run the task, and Post says so by
    // giving false.
    EXPECT_FALSE(socket.Post([] {}));
    Start();
    TestDevice device;
    Connect(device);
    std::promise<std::thread::id> ran;
    ASSERT_TRUE(socket.Post([&] { ran.set_value(std::this_thread::get_id()); }));
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(WAIT_LIMIT), std::future_status::ready);
    // The task must run on the thread that delivered the connect notification, which is what lets
    // it share state with the handlers without a lock.
    EXPECT_EQ(future.get(), owner.List()[0].thread);
    EXPECT_NE(owner.List()[0].thread, std::this_thread::get_id());
}

// A stop from inside a handler closes every device and announces no disconnect.
TEST_F(TcpSocketTest, StopFromInsideAHandlerClosesEveryDevice) {
    std::promise<int> stopped;
    owner.onData = [&](const ClientEvent&, int) { stopped.set_value(socket.Stop()); };
    Start();
    TestDevice device, other;
    Connect(device);
    Connect(other);
    ASSERT_TRUE(device.Send(std::vector<uint8_t>{7}));
    auto result = stopped.get_future();
    ASSERT_EQ(result.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_TRUE(other.WaitClosed());
    EXPECT_EQ(owner.Count(CLIENT_DISCONNECTED), 0u);
}

TEST_F(TcpSocketTest, StopFromInsideAHandlerOnTheNetworkThread) {
    std::promise<int> stopped;
    // Here Stop is called on the network thread itself, which can't wait for its own end. The
    // promise takes one value only, and the single byte sent gives a single data notification.
    owner.onData = [&](const ClientEvent&, int) { stopped.set_value(socket.Stop()); };
    Start();
    TestDevice device;
    Connect(device);
    ASSERT_TRUE(device.Send(std::vector<uint8_t>{7}));
    auto result = stopped.get_future();
    ASSERT_EQ(result.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(result.get(), 1);
    EXPECT_TRUE(device.WaitClosed());
}

}  // namespace
}  // namespace jrv::test
