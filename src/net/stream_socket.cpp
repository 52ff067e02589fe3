// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/stream_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/listener.h"

namespace jrv {

namespace {

// Runs the connecting side of a TCP stream without blocking. Connect starts the attempt,
// ConnectError tells how it ended, and Send and Receive turn passing errors into
// SOCKET_WOULD_BLOCK so the caller can try again.
bool Passing(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

bool CStreamSocket::Connect(const NetAddress& address, bool& connected) {
    Close();
    connected = false;
    const auto* system = reinterpret_cast<const sockaddr*>(address.bytes.data());
    descriptor_.Reset(::socket(system->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!descriptor_.IsOpen()) return false;
    if (::connect(descriptor_.Get(), system, address.length) == 0) {
        connected = true;
        return true;
    }
    // The usual case for a non-blocking socket: the attempt goes on in the background.
    return errno == EINPROGRESS;
}

int CStreamSocket::ConnectError() const {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a failure is reported once, and Connected() uses up that
    // reading.
    if (getsockopt(descriptor_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

void CStreamSocket::SetNoDelay() { jrv::SetNoDelay(descriptor_.Get()); }

long long CStreamSocket::Send(std::span<const uint8_t> bytes) {
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE; the count may be less
    // than was asked.
    const ssize_t count = ::send(descriptor_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count >= 0) return count;
    return Passing(errno) ? SOCKET_WOULD_BLOCK : SOCKET_FAILED;
}

long long CStreamSocket::Receive(std::span<uint8_t> into) {
    const ssize_t count = ::recv(descriptor_.Get(), into.data(), into.size(), 0);
    if (count >= 0) return count;
    return Passing(errno) ? SOCKET_WOULD_BLOCK : SOCKET_FAILED;
}

void CStreamSocket::Close() {
    if (!descriptor_.IsOpen()) return;
    ShutdownBoth(descriptor_.Get());
    descriptor_.Close();
}

}  // namespace jrv
