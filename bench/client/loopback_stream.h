// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A stream of like packets sent over loopback, for the client benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace jrv::bench {

constexpr size_t STREAM_BYTES = 8 << 20;

// Push-data-like packets of exactly packetSize bytes, back to back, about
// STREAM_BYTES in all.
inline std::vector<uint8_t> PacketStream(size_t packetSize, size_t& packetCount) {
    std::vector<uint8_t> packet{0x80};
    // Room for the type byte and at least one length byte, so packetSize must be 2 or more.
    size_t remaining = packetSize - 2;
    for (;;) {
        // Drops the length bytes of the previous try and keeps the type byte.
        packet.resize(1);
        for (uint32_t value = static_cast<uint32_t>(remaining);;) {
            const uint8_t byte = value & 0x7F;
            value >>= 7;
            // Seven bits a byte, lowest first; the high bit says another follows, so 197 becomes
            // C5 01.
            packet.push_back(value ? byte | 0x80 : byte);
            if (!value) break;
        }
        // A second length byte can push the packet over its size. For 200, a body of 198 needs two
        // and makes 201, so 197 is tried and fits.
        if (packet.size() + remaining <= packetSize) break;
        --remaining;
    }
    remaining = packetSize - packet.size();
    for (size_t i = 0; i < remaining; ++i) packet.push_back(static_cast<uint8_t>(i * 7));
    // Whole packets only: size 200 gives 41943. Receivers count up to this number to know the
    // stream has ended.
    packetCount = STREAM_BYTES / packet.size();
    std::vector<uint8_t> stream;
    stream.reserve(packetCount * packet.size());
    for (size_t i = 0; i < packetCount; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
    return stream;
}

// Listens from construction on, so a client can connect before Accept is called, even from the
// same thread. The caller closes the sockets that Accept and Connect return; the destructor closes
// just the listening one.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0)
            throw std::runtime_error("listen");
        // The port was left 0 for bind, so the system chose a free one; this reads it back.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    int Port() const { return port_; }
    int Accept() const { return accept(fd_, nullptr, nullptr); }

    // A plain blocking socket connected to this listener.
    int Connect() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
        return fd;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Blocks while the socket buffers are full, so a large stream has to be read from another thread
// meanwhile. MSG_NOSIGNAL turns a closed peer into the exception below instead of a SIGPIPE.
inline void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send");
        sent += static_cast<size_t>(n);
    }
}

}  // namespace jrv::bench
