// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The floor for the simulated server under the fleet: the same Asio event
// loop on the same one network thread, accepting devices and answering every
// ping C0 00 with D0 00 and nothing else. The only other answer is a fixed
// connect response to any connect request, so the fleet's devices get in;
// no packet is analysed, logged or checked beyond its framing.
//
//   fleet_baseline_server [--port N] [--threads N]
// Prints "listening on ADDRESS:PORT" on standard error once it listens (with
// --port 0 the port the system chose) and runs until SIGINT or SIGTERM.
#include <sys/resource.h>

#include <asio.hpp>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/frame.h"
#include "codec/message_catalogue.h"

namespace {

using asio::ip::tcp;

constexpr size_t READ_CHUNK = 1024;  // what the simulated server receives per pass
constexpr std::array<uint8_t, 2> PING_ANSWER = {jrv::MSG_PING_RESP, 0x00};
constexpr std::array<uint8_t, 4> CONNECT_ANSWER = {jrv::MSG_CONNECT_RESP, 0x02, 0x00, 0x00};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    explicit Connection(tcp::socket socket) : socket_(std::move(socket)) {}

    void Read() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](const asio::error_code& error,
                                                                                  size_t count) {
            if (error) return;
            self->Take(count);
        });
    }

private:
    void Take(size_t count) {
        pending_.insert(pending_.end(), chunk_.begin(), chunk_.begin() + count);
        size_t used = 0;
        int length = 0;
        while ((length = jrv::CheckFrame(std::span<const uint8_t>(pending_).subspan(used))) > 0) {
            const uint8_t type = pending_[used];
            if (type == jrv::MSG_PING) answers_.insert(answers_.end(), PING_ANSWER.begin(), PING_ANSWER.end());
            if (type == jrv::MSG_CONNECT) answers_.insert(answers_.end(), CONNECT_ANSWER.begin(), CONNECT_ANSWER.end());
            used += static_cast<size_t>(length);
        }
        if (length == jrv::FRAME_MALFORMED) return;  // dropping the last reference closes it
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
        if (answers_.empty()) return Read();
        // One answer write at a time, then the next read: like the simulated
        // server, which answers before it receives again.
        asio::async_write(socket_, asio::buffer(answers_), [self = shared_from_this()](const asio::error_code& error,
                                                                                      size_t) {
            if (error) return;
            self->answers_.clear();
            self->Read();
        });
    }

    tcp::socket socket_;
    std::array<uint8_t, READ_CHUNK> chunk_{};
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> answers_;
};

void Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](const asio::error_code& error, tcp::socket socket) {
        if (!error) {
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(std::move(socket))->Read();
        }
        if (acceptor.is_open()) Accept(acceptor);
    });
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned short port = 876;
    int threads = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) {
            port = static_cast<unsigned short>(std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--threads") == 0) {
            threads = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--threads N]\n", argv[0]);
            return 2;
        }
    }
    RaiseOpenFileLimit();
    asio::io_context io;
    tcp::acceptor acceptor(io);
    asio::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::any(), port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::fprintf(stderr, "cannot listen on port %u: %s\n", port, error.message().c_str());
        return 1;
    }
    const auto local = acceptor.local_endpoint();
    std::fprintf(stderr, "listening on %s:%u\n", local.address().to_string().c_str(), local.port());

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const asio::error_code&, int) {
        asio::error_code ignored;
        acceptor.close(ignored);
        io.stop();
    });
    Accept(acceptor);
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i) others.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& thread : others) thread.join();
    return 0;
}
