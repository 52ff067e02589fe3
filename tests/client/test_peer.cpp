// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "test_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "loopback.h"

namespace jrv::test {
namespace {

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The clamp matters because poll takes a negative timeout as "wait for ever". A remainder
    // under one millisecond is cut to 0, which makes poll return at once.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd polled{fd, POLLIN, 0};
        const int ready = poll(&polled, 1, MillisecondsLeft(deadline));
        // Also true when poll reports only a hang-up or an error; the accept or recv that follows
        // then tells the caller what happened.
        if (ready > 0) return true;
        if (ready == 0) return false;
        // After a signal the loop works out the time left from the same deadline, so repeated
        // signals do not lengthen the wait.
        if (errno != EINTR) return false;
    }
}

int BoundSocket() {
    const int fd = BoundLoopbackSocket();
    if (fd < 0) throw std::runtime_error("cannot bind a test socket");
    return fd;
}

}  // namespace

TestPeer::TestPeer(int backlog) {
    listener_ = BoundSocket();
    if (listen(listener_, backlog) != 0) throw std::runtime_error("cannot listen");
    port_ = LocalPort(listener_);
}

TestPeer::~TestPeer() {
    if (connection_ >= 0) close(connection_);
    close(listener_);
}

bool TestPeer::Accept() {
    if (connection_ >= 0) close(connection_);
    connection_ = -1;
    if (!WaitReadable(listener_, std::chrono::steady_clock::now() + SAFETY_DEADLINE)) return false;
    connection_ = accept(listener_, nullptr, nullptr);
    if (connection_ < 0) return false;
    const int on = 1;
    // Turns off Nagle's algorithm, so a small piece of a packet leaves at once instead of waiting
    // for the acknowledgement of the piece before.
    setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

void TestPeer::Send(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and end the
        // whole test program; this way send just returns an error.
        const ssize_t n = send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> TestPeer::Read(size_t count) {
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + SAFETY_DEADLINE;
    while (got < count && WaitReadable(connection_, deadline)) {
        const ssize_t n = recv(connection_, bytes.data() + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool TestPeer::WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + SAFETY_DEADLINE;
    uint8_t byte = 0;
    while (WaitReadable(connection_, deadline)) {
        const ssize_t n = recv(connection_, &byte, 1, 0);
        if (n == 0) return true;
        // Data still pending is read and dropped byte by byte until the end shows. A reset counts
        // as an end just like a FIN.
        if (n < 0 && errno != EINTR) return errno == ECONNRESET;
    }
    return false;
}

void TestPeer::Close() {
    close(connection_);
    // Keeps Accept and the destructor from closing the same number again, which by then may belong
    // to another socket.
    connection_ = -1;
}

void TestPeer::Reset() {
    // Linger switched on with a time of 0 makes close drop unsent data and send RST instead of
    // FIN.
    const linger abortive{1, 0};
    setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

RefusingPort::RefusingPort() : socket_(BoundSocket()), port_(LocalPort(socket_)) {}

RefusingPort::~RefusingPort() { close(socket_); }

SilentPort::SilentPort() {
    // A backlog of 0 still admits one connection; it fills the queue.
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    if (!ConnectLoopback(filler_, peer_.Port())) {
        throw std::runtime_error("cannot fill the listen queue");
    }
}

SilentPort::~SilentPort() { close(filler_); }

}  // namespace jrv::test
