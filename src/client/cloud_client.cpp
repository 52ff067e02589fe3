#include "client/cloud_client.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "client/connect_attempt.h"
#include "client/connection_status.h"
#include "client/receive_stream.h"
#include "codec/message_catalogue.h"

namespace jrv {

using asio::ip::tcp;

namespace {

struct Connection {
    Connection(tcp::socket connected, uint64_t maxPacket) : socket(std::move(connected)), stream(maxPacket) {}
    tcp::socket socket;
    // Kept per connection, so each connection's stream is framed from an empty start.
    CReceiveStream stream;
    uint64_t id = 0;  // names the connection to a traffic observer
};

TrafficEnds EndsOf(tcp::socket& socket) {
    asio::error_code ignored;
    const tcp::endpoint local = socket.local_endpoint(ignored);
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    return {local.address().to_string(), local.port(), remote.address().to_string(), remote.port(), true};
}

}  // namespace

// The open connection, the connected flag and the received bytes are touched on the
// network thread only. Callers' operations are posted to it and waited for, so
// that thread serialises them with the receive handlers: it is the one lock over
// socket and connected flag, and it is never held across a blocking wait. A
// handler whose connection is no longer the current one stays silent: whoever
// closed or replaced it has already told the status.
struct CCloudClient::Impl {
    explicit Impl(CloudClientEvents clientEvents) : events(std::move(clientEvents)) {
        thread = std::thread([this] { io.run(); });
    }
    ~Impl();

    // Runs the work on the network thread and waits for it (inline when called there).
    template <typename Work>
    void RunOnNetworkThread(Work&& run);

    // done gets NEWLY_CONNECTED, ALREADY_CONNECTED or CONNECT_FAILED, on the
    // network thread, possibly before StartConnect returns.
    void StartConnect(std::function<void(int)> done);
    void StartReceive(const std::shared_ptr<Connection>& connection);
    void OnReceived(const std::shared_ptr<Connection>& connection, const asio::error_code& error, size_t count);
    void TakePackets(const std::shared_ptr<Connection>& connection, size_t count);
    void Close(std::string_view status, TrafficClose how = TrafficClose::LOCAL);

    template <typename Call>
    void Tell(Call call) {
        if (const auto observer = tap.Get()) call(*observer);
    }

    void NotifyStatus(std::string_view status) const {
        if (!stopping && events.statusChanged) events.statusChanged(status);
    }
    void NotifyDisconnectAllowed(bool allowed) const {
        if (!stopping && events.disconnectAllowed) events.disconnectAllowed(allowed);
    }

    const CloudClientEvents events;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};

    mutable std::mutex settingsLock;
    std::string host{DEFAULT_CLOUD_HOST};
    int port = JRV_DEFAULT_PORT;
    std::chrono::milliseconds connectTimeout = DEFAULT_CONNECT_TIMEOUT;
    uint64_t maxPacket = DEFAULT_MAX_PACKET;
    std::string connectFailure;

    // Connects and sends run one at a time, whichever threads call them.
    std::mutex operationLock;

    // Network thread only.
    std::shared_ptr<Connection> current;
    std::shared_ptr<ConnectAttempt> attempt;
    // Reused for every receive, so taking small packets allocates nothing.
    std::string hexText;
    bool stopping = false;
    // Written on the network thread, read anywhere.
    std::atomic<bool> connected{false};
    // The user gave up the connect of the send under way, even before it began.
    std::atomic<bool> cancelRequested{false};
    CTrafficTap tap;  // told on the network thread only
    uint64_t nextConnection = 1;

    std::thread thread;  // last: it starts once everything above exists
};

CCloudClient::Impl::~Impl() {
    asio::post(io, [this] {
        stopping = true;
        if (auto trying = std::move(attempt)) trying->Cancel();
        if (auto open = std::move(current)) {
            Tell([&](CTrafficObserver& observer) { observer.OnClosed(open->id, TrafficClose::LOCAL); });
            asio::error_code ignored;
            open->socket.close(ignored);
        }
        connected = false;
    });
    work.reset();
    thread.join();
}

template <typename Work>
void CCloudClient::Impl::RunOnNetworkThread(Work&& run) {
    if (io.get_executor().running_in_this_thread()) {
        run();
        return;
    }
    std::promise<void> finished;
    asio::post(io, [&] {
        run();
        finished.set_value();
    });
    finished.get_future().wait();
}

void CCloudClient::Impl::StartConnect(std::function<void(int)> done) {
    if (current) {
        done(ALREADY_CONNECTED);
        return;
    }
    if (stopping || cancelRequested.exchange(false)) {
        done(CONNECT_FAILED);
        return;
    }
    std::string serverHost;
    int serverPort = 0;
    std::chrono::milliseconds timeout{};
    uint64_t limit = 0;
    {
        std::lock_guard settings(settingsLock);
        serverHost = host;
        serverPort = port;
        timeout = connectTimeout;
        limit = maxPacket;
    }
    attempt = ConnectAttempt::Start(io, serverHost, serverPort, timeout,
                                    [this, limit, done = std::move(done)](std::optional<tcp::socket> socket) {
                                        {
                                            std::lock_guard settings(settingsLock);
                                            if (socket) connectFailure.clear();
                                            else connectFailure = attempt ? attempt->FailureText() : "cancelled";
                                        }
                                        attempt.reset();
                                        if (!socket || stopping) {
                                            done(CONNECT_FAILED);
                                            return;
                                        }
                                        current = std::make_shared<Connection>(std::move(*socket), limit);
                                        current->id = nextConnection++;
                                        Tell([&](CTrafficObserver& observer) {
                                            observer.OnOpened(current->id, EndsOf(current->socket));
                                        });
                                        connected = true;
                                        StartReceive(current);
                                        done(NEWLY_CONNECTED);
                                    });
}

void CCloudClient::Impl::StartReceive(const std::shared_ptr<Connection>& connection) {
    const std::span<uint8_t> room = connection->stream.Room();
    connection->socket.async_read_some(asio::buffer(room.data(), room.size()),
                                       [this, connection](const asio::error_code& error, size_t count) {
                                           OnReceived(connection, error, count);
                                       });
}

void CCloudClient::Impl::OnReceived(const std::shared_ptr<Connection>& connection, const asio::error_code& error,
                                    size_t count) {
    if (connection != current) return;
    if (error) {
        const bool ended = error == asio::error::eof;
        Close(ended ? STATUS_SERVER_CLOSED : STATUS_RECEIVE_FAILED, ended ? TrafficClose::PEER : TrafficClose::RESET);
        return;
    }
    Tell([&](CTrafficObserver& observer) { observer.OnReceived(connection->id, connection->stream.Arrived(count)); });
    TakePackets(connection, count);
}

// Reports every whole packet of the received bytes in one notification, and
// keeps the bytes of an incomplete one for the next receive. A packet that
// announces more than the limit ends the connection after the ones before it.
void CCloudClient::Impl::TakePackets(const std::shared_ptr<Connection>& connection, size_t count) {
    CReceiveStream& stream = connection->stream;
    const StreamOutcome outcome = stream.Take(count);
    if (!stream.Places().empty() && events.packetsReceived) {
        events.packetsReceived(
            ReceivedPackets(stream.Received(), stream.Places(), hexText, std::chrono::system_clock::now(), &stream.Block()));
        if (connection != current) return;  // the handler closed it
    }
    if (outcome == StreamOutcome::TOO_LONG) {
        if (events.packetTooLong && !stopping) events.packetTooLong(stream.Announced(), stream.MaxPacket());
        Close(STATUS_PACKET_TOO_LONG);
        return;
    }
    if (outcome == StreamOutcome::MALFORMED) {
        Close(STATUS_NOT_JRV);
        return;
    }
    stream.Consume();
    StartReceive(connection);
}

void CCloudClient::Impl::Close(std::string_view status, TrafficClose how) {
    if (!current) return;
    const std::shared_ptr<Connection> closing = std::move(current);
    Tell([&](CTrafficObserver& observer) { observer.OnClosed(closing->id, how); });
    connected = false;
    NotifyStatus(status);
    asio::error_code ignored;
    closing->socket.close(ignored);  // ends a pending receive, which then stays silent
    NotifyDisconnectAllowed(false);
}

CCloudClient::CCloudClient(CloudClientEvents events) : impl_(std::make_unique<Impl>(std::move(events))) {}

CCloudClient::~CCloudClient() = default;

void CCloudClient::SetServer(std::string host, int port) {
    std::lock_guard settings(impl_->settingsLock);
    impl_->host = std::move(host);
    impl_->port = port;
}

std::string CCloudClient::Host() const {
    std::lock_guard settings(impl_->settingsLock);
    return impl_->host;
}

int CCloudClient::Port() const {
    std::lock_guard settings(impl_->settingsLock);
    return impl_->port;
}

void CCloudClient::SetConnectTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard settings(impl_->settingsLock);
    impl_->connectTimeout = timeout;
}

void CCloudClient::SetMaxPacket(uint64_t maxPacket) {
    std::lock_guard settings(impl_->settingsLock);
    impl_->maxPacket = maxPacket;
}

int CCloudClient::ConnectIfNeeded() {
    Impl& impl = *impl_;
    std::lock_guard operation(impl.operationLock);
    std::promise<int> result;
    asio::post(impl.io, [&] { impl.StartConnect([&](int connectResult) { result.set_value(connectResult); }); });
    return result.get_future().get();
}

void CCloudClient::SendPacket(std::span<const uint8_t> bytes, const std::string& hexText) {
    Impl& impl = *impl_;
    std::lock_guard operation(impl.operationLock);
    std::promise<void> finished;
    asio::post(impl.io, [&] {
        impl.StartConnect([&](int connectResult) {
            if (connectResult == CONNECT_FAILED) {
                impl.NotifyStatus(STATUS_CONNECT_FAILED);
                finished.set_value();
                return;
            }
            if (connectResult == NEWLY_CONNECTED) {
                impl.NotifyStatus(STATUS_CONNECTED);
                impl.NotifyDisconnectAllowed(true);
            }
            const std::shared_ptr<Connection> connection = impl.current;
            if (bytes.empty() || !connection) {
                finished.set_value();
                return;
            }
            asio::async_write(connection->socket, asio::buffer(bytes.data(), bytes.size()),
                              [&, connection](const asio::error_code& error, size_t written) {
                                  if (written > 0 && connection == impl.current) {
                                      impl.Tell([&](CTrafficObserver& observer) {
                                          observer.OnSent(connection->id, bytes.first(written));
                                      });
                                  }
                                  if (error) {
                                      // The rest of the packet is dropped.
                                      if (connection == impl.current) {
                                          impl.Close(STATUS_SEND_FAILED, TrafficClose::RESET);
                                      }
                                  } else if (!impl.stopping && impl.events.packetSent) {
                                      impl.events.packetSent(hexText, std::chrono::system_clock::now());
                                  }
                                  finished.set_value();
                              });
        });
    });
    finished.get_future().wait();
}

void CCloudClient::Disconnect() { CloseWithStatus(STATUS_USER_DISCONNECTED); }

void CCloudClient::CloseWithStatus(std::string_view status) {
    impl_->RunOnNetworkThread([this, status] { impl_->Close(status); });
}

bool CCloudClient::IsConnected() const { return impl_->connected; }

void CCloudClient::ClearCancel() { impl_->cancelRequested = false; }

void CCloudClient::CancelConnect() {
    impl_->cancelRequested = true;
    impl_->RunOnNetworkThread([this] {
        if (const std::shared_ptr<ConnectAttempt> attempt = impl_->attempt) attempt->Cancel();
    });
}

std::string CCloudClient::ConnectFailureText() const {
    std::lock_guard settings(impl_->settingsLock);
    return impl_->connectFailure;
}

void CCloudClient::SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer) {
    // On the network thread, so an open connection is announced before its next bytes.
    impl_->RunOnNetworkThread([this, &observer] {
        impl_->tap.Set(observer);
        if (observer && impl_->current) observer->OnOpened(impl_->current->id, EndsOf(impl_->current->socket));
    });
}

}  // namespace jrv
