// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace jrv {

namespace {

// Opens listening TCP sockets, accepts connections from them and sets or ends what a connected
// socket does. A new descriptor goes straight into a CDescriptor, so a failing step closes it on
// return. Errors travel as errno values, which the two predicates sort for a caller's accept loop.
int SetFlag(int descriptor, int level, int name) {
    const int one = 1;
    return setsockopt(descriptor, level, name, &one, sizeof one) == 0 ? 0 : errno;
}

}  // namespace

int OpenListener(std::string_view bindAddress, int port, int backlog, CDescriptor& listener) {
    NetAddress address;
    if (!ParseAddress(bindAddress.empty() ? std::string_view("0.0.0.0") : bindAddress, static_cast<uint16_t>(port),
                      address)) {
        return EINVAL;
    }
    sockaddr_storage stored{};
    // Copied into a sockaddr_storage so that the family can be read and bind gets a properly typed
    // address.
    std::memcpy(&stored, address.bytes.data(), address.length);
    const int family = stored.ss_family;
    CDescriptor made(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!made.IsOpen()) return errno;
    int error = SetFlag(made.Get(), SOL_SOCKET, SO_KEEPALIVE);
    // A stopped server leaves connections in TIME_WAIT; listening again on
    // the same port must still work.
    if (error == 0) error = SetFlag(made.Get(), SOL_SOCKET, SO_REUSEADDR);
    // Each step runs only while `error` is 0, so the first failure is the one reported.
    if (error == 0 && ::bind(made.Get(), reinterpret_cast<const sockaddr*>(&stored), address.length) != 0) {
        error = errno;
    }
    if (error == 0 && ::listen(made.Get(), backlog) != 0) error = errno;
    if (error != 0) return error;
    // Handed over only now: until here a failure leaves the caller's listener as it was, and the
    // move closes any descriptor it held.
    listener = std::move(made);
    return 0;
}

int AcceptConnection(int listener, CDescriptor& peer, Endpoint* remote) {
    sockaddr_storage stored{};
    socklen_t length = sizeof stored;
    const int taken = ::accept4(listener, reinterpret_cast<sockaddr*>(&stored), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (taken < 0) return errno;
    // Owned before the address is looked at, so an unreadable address just empties `remote`.
    peer.Reset(taken);
    if (remote != nullptr) {
        NetAddress address;
        address.length = std::min<uint32_t>(length, sizeof address.bytes);
        std::memcpy(address.bytes.data(), &stored, address.length);
        if (!EndpointOf(address, *remote)) *remote = {};
    }
    return 0;
}

bool IsPassingAcceptError(int error) { return error == ECONNABORTED || error == EPROTO || error == EINTR; }

bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void SetNoDelay(int descriptor) { SetFlag(descriptor, IPPROTO_TCP, TCP_NODELAY); }

// Shutdown acts on the connection and leaves the descriptor open, still to be closed by its owner.
void ShutdownReceiving(int descriptor) { ::shutdown(descriptor, SHUT_RD); }

void ShutdownBoth(int descriptor) { ::shutdown(descriptor, SHUT_RDWR); }

}  // namespace jrv
