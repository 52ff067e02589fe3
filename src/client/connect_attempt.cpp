/*
 * Runs one connect as a chain of asynchronous steps on the io_context: a timer starts first, then
 * name resolution or a ready address list, then one connect after another until one works. Each
 * pending handler holds a shared_ptr to the attempt, which keeps it alive between steps. Every
 * ending passes through Finish, which sets m_finished; handlers that run later see the flag and do
 * nothing, so the owner hears a single result.
 */
#include "client/connect_attempt.h"

namespace jrv {

using asio::ip::tcp;

ConnectAttempt::ConnectAttempt(asio::io_context& io, DoneHandler done)
    : m_io(io), m_resolver(io), m_socket(io), m_timer(io), m_done(std::move(done)) {}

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
    attempt->m_addresses = std::move(addresses);
    attempt->StartTimer(timeout);
    // Posted, because a failure calls done at once, before the caller has the pointer Start
    // returns. A Cancel may run before the posted step, hence the check.
    asio::post(io, [attempt] {
        if (!attempt->m_finished) attempt->TryNextAddress();
    });
    return attempt;
}

void ConnectAttempt::Cancel() { Fail("cancelled"); }

void ConnectAttempt::Fail(std::string reason) {
    // A later failure must not replace the first reason. The reason is stored before Finish so
    // that done can already read it.
    if (m_finished) return;
    m_failure = std::move(reason);
    Finish(false);
}

// One timer spans resolution and all addresses: with 10000 ms and a first address that takes 9000,
// the second has 1000 left.
void ConnectAttempt::StartTimer(std::chrono::milliseconds timeout) {
    m_timeout = timeout;
    m_timer.expires_after(timeout);
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) {
            self->Fail("timed out after " + std::to_string(self->m_timeout.count()) + " ms");
        }
    });
}

void ConnectAttempt::Resolve(const std::string& host, int port) {
    if (port < 0 || port > 65535) {
        asio::post(m_io, [self = shared_from_this()] { self->Fail("port out of range"); });
        return;
    }
    m_resolver.async_resolve(host, std::to_string(port),
                             [self = shared_from_this()](const asio::error_code& error,
                                                         const tcp::resolver::results_type& results) {
                                 if (self->m_finished) return;
                                 if (error) {
                                     const bool unknown =
                                         error == asio::error::host_not_found || error == asio::error::host_not_found_try_again;
                                     self->Fail(unknown ? std::string("host not found") : "cannot resolve the host: " + error.message());
                                     return;
                                 }
                                 for (const auto& entry : results) self->m_addresses.push_back(entry.endpoint());
                                 self->TryNextAddress();
                             });
}

void ConnectAttempt::TryNextAddress() {
    // Also reached with an empty list, which leaves no connect error to report. After several
    // refusals only the last one is told.
    if (m_nextAddress == m_addresses.size()) {
        Fail(m_lastConnectError.empty() ? std::string("no address") : m_lastConnectError);
        return;
    }
    const tcp::endpoint& address = m_addresses[m_nextAddress++];
    asio::error_code error;
    m_socket.open(address.protocol(), error);
    if (error) {
        // No socket can be made: later addresses would fare no better.
        Fail(error.message());
        return;
    }
    m_socket.async_connect(address, [self = shared_from_this()](const asio::error_code& connectError) {
        if (self->m_finished) return;
        if (!connectError) {
            self->Finish(true);
            return;
        }
        self->m_lastConnectError = connectError.message();
        asio::error_code ignored;
        // The same socket object is opened again for the next address, and Asio refuses to open
        // one that is still open.
        self->m_socket.close(ignored);
        self->TryNextAddress();
    });
}

void ConnectAttempt::Finish(bool connected) {
    if (m_finished) return;
    m_finished = true;
    // Cancelling does not recall handlers already queued with success; m_finished stops those.
    m_timer.cancel();
    m_resolver.cancel();
    std::optional<tcp::socket> socket;
    if (connected) {
        socket.emplace(std::move(m_socket));
    } else {
        asio::error_code ignored;
        m_socket.close(ignored);
    }
    // Moved out first, so the attempt no longer keeps alive what the handler captured.
    DoneHandler done = std::move(m_done);
    done(std::move(socket));
}

}  // namespace jrv
