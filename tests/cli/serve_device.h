// A device for the serve tests: a blocking socket on 127.0.0.1 whose reads
// give up after a time-out, so a missing answer fails a test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/packet_buffer.h"

namespace jrv::test {

// Opens one TCP connection in its constructor and holds it until destruction; copying is deleted
// because two owners would close the same descriptor. A test sends packets or raw bytes, then
// reads exactly as many bytes as the answer it expects. Read and Closed consume the same stream,
// so Closed is false while unread answer bytes remain.
class Device {
public:
    static constexpr int READ_WAIT_MS = 5000;

    explicit Device(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Device() { close(fd_); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Connected() const { return connected_; }
    void Send(const PacketPtr& packet) {
        const auto bytes = PacketBytes(*packet);
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test process.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // False when the connection took fewer bytes (it was closed).
    bool SendBytes(std::span<const uint8_t> bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Loops because TCP may deliver an answer in pieces. A time-out, error or end of stream gives
    // the shorter result collected so far; the time-out restarts for each piece.
    std::vector<uint8_t> Read(size_t n) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < n) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, READ_WAIT_MS) <= 0) break;
            uint8_t chunk[4096];
            const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), 0);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }
    bool Closed() { return Read(1).empty(); }
    // This socket's own address is the peer address the server sees, so tests can look for it in
    // the server's output.
    std::string Where() const {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace jrv::test
