#include "client/connect_attempt.h"

namespace jrv {

using asio::ip::tcp;

ConnectAttempt::ConnectAttempt(asio::io_context& io, DoneHandler done)
    : io_(io), resolver_(io), socket_(io), timer_(io), done_(std::move(done)) {}

std::shared_ptr<ConnectAttempt> ConnectAttempt::Start(asio::io_context& io, const std::string& host, int port,
                                                      std::chrono::milliseconds timeout, DoneHandler done) {
    auto attempt = std::make_shared<ConnectAttempt>(io, std::move(done));
    attempt->StartTimer(timeout);
    attempt->Resolve(host, port);
    return attempt;
}

std::shared_ptr<ConnectAttempt> ConnectAttempt::Start(asio::io_context& io, std::vector<tcp::endpoint> addresses,
                                                      std::chrono::milliseconds timeout, DoneHandler done) {
    auto attempt = std::make_shared<ConnectAttempt>(io, std::move(done));
    attempt->addresses_ = std::move(addresses);
    attempt->StartTimer(timeout);
    asio::post(io, [attempt] {
        if (!attempt->finished_) attempt->TryNextAddress();
    });
    return attempt;
}

void ConnectAttempt::Cancel() { Fail("cancelled"); }

void ConnectAttempt::Fail(std::string reason) {
    if (finished_) return;
    failure_ = std::move(reason);
    Finish(false);
}

void ConnectAttempt::StartTimer(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    timer_.expires_after(timeout);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) {
            self->Fail("timed out after " + std::to_string(self->timeout_.count()) + " ms");
        }
    });
}

void ConnectAttempt::Resolve(const std::string& host, int port) {
    if (port < 0 || port > 65535) {
        asio::post(io_, [self = shared_from_this()] { self->Fail("port out of range"); });
        return;
    }
    resolver_.async_resolve(host, std::to_string(port),
                             [self = shared_from_this()](const asio::error_code& error,
                                                         const tcp::resolver::results_type& results) {
                                 if (self->finished_) return;
                                 if (error) {
                                     const bool unknown =
                                         error == asio::error::host_not_found || error == asio::error::host_not_found_try_again;
                                     self->Fail(unknown ? std::string("host not found") : "cannot resolve the host: " + error.message());
                                     return;
                                 }
                                 for (const auto& entry : results) self->addresses_.push_back(entry.endpoint());
                                 self->TryNextAddress();
                             });
}

void ConnectAttempt::TryNextAddress() {
    if (nextAddress_ == addresses_.size()) {
        Fail(lastConnectError_.empty() ? std::string("no address") : lastConnectError_);
        return;
    }
    const tcp::endpoint& address = addresses_[nextAddress_++];
    asio::error_code error;
    socket_.open(address.protocol(), error);
    if (error) {
        // No socket can be made: later addresses would fare no better.
        Fail(error.message());
        return;
    }
    socket_.async_connect(address, [self = shared_from_this()](const asio::error_code& connectError) {
        if (self->finished_) return;
        if (!connectError) {
            self->Finish(true);
            return;
        }
        self->lastConnectError_ = connectError.message();
        asio::error_code ignored;
        self->socket_.close(ignored);
        self->TryNextAddress();
    });
}

void ConnectAttempt::Finish(bool connected) {
    if (finished_) return;
    finished_ = true;
    timer_.cancel();
    resolver_.cancel();
    std::optional<tcp::socket> socket;
    if (connected) {
        socket.emplace(std::move(socket_));
    } else {
        asio::error_code ignored;
        socket_.close(ignored);
    }
    DoneHandler done = std::move(done_);
    done(std::move(socket));
}

}  // namespace jrv
