// One try at opening the client's connection: resolve, walk the addresses in
// order, give up after a time-out. Internal to the client; includes Asio.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jrv {

class ConnectAttempt : public std::enable_shared_from_this<ConnectAttempt> {
public:
    // The connected socket, or nothing when the attempt failed, was cancelled or
    // ran out of time. Called once, on the io_context's thread: from one of the
    // attempt's handlers, or from Cancel; never from within Start.
    using DoneHandler = std::function<void(std::optional<asio::ip::tcp::socket>)>;

    // Resolves host with port as plain decimal service text (any address family,
    // stream socket, TCP). A port outside 0..65535 fails: the resolver would
    // quietly take it modulo 65536.
    static std::shared_ptr<ConnectAttempt> Start(asio::io_context& io, const std::string& host, int port,
                                                 std::chrono::milliseconds timeout, DoneHandler done);
    // Skips resolution and tries the given addresses in order.
    static std::shared_ptr<ConnectAttempt> Start(asio::io_context& io,
                                                 std::vector<asio::ip::tcp::endpoint> addresses,
                                                 std::chrono::milliseconds timeout, DoneHandler done);

    // Gives up now (done is called with nothing before Cancel returns) unless
    // the attempt is over already. Only on the io_context's thread.
    void Cancel();

    // Why the attempt failed, for a person: the resolver's or the last
    // address's error, or the time-out. Empty while it has not failed.
    const std::string& FailureText() const { return m_failure; }

    ConnectAttempt(asio::io_context& io, DoneHandler done);

private:
    void StartTimer(std::chrono::milliseconds timeout);
    void Resolve(const std::string& host, int port);
    void TryNextAddress();
    void Finish(bool connected);
    void Fail(std::string reason);

    asio::io_context& m_io;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::vector<asio::ip::tcp::endpoint> m_addresses;
    size_t m_nextAddress = 0;
    DoneHandler m_done;
    std::string m_failure;
    std::string m_lastConnectError;
    std::chrono::milliseconds m_timeout{};
    bool m_finished = false;
};

}  // namespace jrv
