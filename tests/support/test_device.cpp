// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "test_device.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "loopback.h"

namespace jrv::test {

namespace {

bool PollReadable(int fd, std::chrono::milliseconds limit) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

ReadableWait& Wait() {
    static ReadableWait wait = PollReadable;
    return wait;
}

}  // namespace

void SetReadableWait(ReadableWait wait) { Wait() = std::move(wait); }

TestDevice::~TestDevice() { Close(); }

bool TestDevice::Connect(int port, LinkSizes sizes) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    if (sizes.receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &sizes.receiveBuffer, sizeof sizes.receiveBuffer);
    if (sizes.maxSegment > 0) setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &sizes.maxSegment, sizeof sizes.maxSegment);
    connected_ = ConnectLoopback(fd_, port);
    return connected_;
}

bool TestDevice::Send(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool TestDevice::WaitReadable(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return fd_ >= 0 && Wait()(fd_, std::max(left, std::chrono::milliseconds(0)));
}

std::vector<uint8_t> TestDevice::Read(size_t n, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<uint8_t> bytes;
    while (bytes.size() < n && WaitReadable(deadline)) {
        uint8_t chunk[4096];
        const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> TestDevice::ReadToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + READ_LIMIT;
    std::vector<uint8_t> bytes;
    while (WaitReadable(deadline)) {
        uint8_t chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return bytes;  // the end, or a reset
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return std::nullopt;
}

uint16_t TestDevice::LocalPort() const { return static_cast<uint16_t>(test::LocalPort(fd_)); }

std::string TestDevice::Where() const { return "127.0.0.1:" + std::to_string(LocalPort()); }

void TestDevice::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    connected_ = false;
}

}  // namespace jrv::test
