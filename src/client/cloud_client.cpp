#include "client/cloud_client.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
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

// A send, or ConnectIfNeeded's bare connect, waiting its turn on the network thread.
struct QueuedSend {
    SharedBytes bytes;
    std::string hexText;
    SendDone done;
    // Set for ConnectIfNeeded: only the connect, without notifications.
    std::function<void(int connectResult)> connectOnly;
};

TrafficEnds EndsOf(tcp::socket& socket) {
    asio::error_code ignored;
    const tcp::endpoint local = socket.local_endpoint(ignored);
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    return {local.address().to_string(), local.port(), remote.address().to_string(), remote.port(), true};
}

}  // namespace

// The open connection, the connected flag, the received bytes and the send queue
// are touched on the network thread only. Callers' operations are posted to it,
// so that thread serialises them with the receive handlers: it is the one lock
// over socket and connected flag, and it never waits. Sends and connects queue
// there and run one at a time, each to its end (its connect, then its write)
// before the next begins. A handler whose connection is no longer the current
// one stays silent: whoever closed or replaced it has already told the status.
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
    // The send queue: Queue adds one, RunNext starts the front one unless one
    // runs, TakeFinished removes the running one once it is over.
    void Queue(QueuedSend send);
    void RunNext();
    void OnSendConnected(int connectResult);
    void OnWritten(const std::shared_ptr<Connection>& connection, const asio::error_code& error, size_t written);
    QueuedSend TakeFinished();
    void EndSend(SendOutcome outcome);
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

    // Network thread only.
    std::shared_ptr<Connection> current;
    std::shared_ptr<ConnectAttempt> attempt;
    std::deque<QueuedSend> sends;  // the front one runs while sendRunning
    bool sendRunning = false;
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

void CCloudClient::Impl::Queue(QueuedSend send) {
    sends.push_back(std::move(send));
    RunNext();
}

void CCloudClient::Impl::RunNext() {
    if (sendRunning || sends.empty()) return;
    sendRunning = true;
    if (!sends.front().connectOnly) {
        StartConnect([this](int connectResult) { OnSendConnected(connectResult); });
        return;
    }
    StartConnect([this](int connectResult) { TakeFinished().connectOnly(connectResult); });
}

void CCloudClient::Impl::OnSendConnected(int connectResult) {
    if (connectResult == CONNECT_FAILED) {
        NotifyStatus(STATUS_CONNECT_FAILED);
        EndSend(SendOutcome::CONNECT_FAILED);
        return;
    }
    if (connectResult == NEWLY_CONNECTED) {
        NotifyStatus(STATUS_CONNECTED);
        NotifyDisconnectAllowed(true);
    }
    const SharedBytes& bytes = sends.front().bytes;
    if (bytes.empty()) {
        EndSend(SendOutcome::NOTHING_TO_SEND);
        return;
    }
    const std::shared_ptr<Connection> connection = current;
    if (!connection) {  // a handler of the connect's notifications closed it
        EndSend(SendOutcome::SEND_FAILED);
        return;
    }
    // The queue's front stays put until EndSend, so its bytes outlive the write.
    asio::async_write(connection->socket, asio::buffer(bytes.data(), bytes.size()),
                      [this, connection](const asio::error_code& error, size_t written) {
                          OnWritten(connection, error, written);
                      });
}

void CCloudClient::Impl::OnWritten(const std::shared_ptr<Connection>& connection, const asio::error_code& error,
                                   size_t written) {
    QueuedSend& send = sends.front();
    if (written > 0 && connection == current) {
        Tell([&](CTrafficObserver& observer) { observer.OnSent(connection->id, send.bytes.Span().first(written)); });
    }
    if (error) {
        // The rest of the packet is dropped.
        if (connection == current) Close(STATUS_SEND_FAILED, TrafficClose::RESET);
        EndSend(SendOutcome::SEND_FAILED);
        return;
    }
    if (!stopping && events.packetSent) {
        const SentFacts facts = ReadSentFacts(send.bytes);
        events.packetSent(SentPacket{send.bytes, std::move(send.hexText), std::chrono::system_clock::now(), facts});
    }
    EndSend(SendOutcome::SENT);
}

QueuedSend CCloudClient::Impl::TakeFinished() {
    QueuedSend finished = std::move(sends.front());
    sends.pop_front();
    sendRunning = false;
    // Posted: a queue of sends that end at once never deepens the stack.
    asio::post(io, [this] { RunNext(); });
    return finished;
}

void CCloudClient::Impl::EndSend(SendOutcome outcome) {
    const QueuedSend finished = TakeFinished();
    if (finished.done) finished.done(outcome);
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
    std::promise<int> result;
    QueuedSend connect;
    connect.connectOnly = [&result](int connectResult) { result.set_value(connectResult); };
    asio::post(impl_->io, [this, connect = std::move(connect)]() mutable { impl_->Queue(std::move(connect)); });
    return result.get_future().get();
}

void CCloudClient::StartSend(SharedBytes bytes, std::string hexText, SendDone done) {
    asio::post(impl_->io, [this, send = QueuedSend{std::move(bytes), std::move(hexText), std::move(done), {}}]() mutable {
        impl_->Queue(std::move(send));
    });
}

SendOutcome CCloudClient::SendPacket(SharedBytes bytes, std::string hexText) {
    std::promise<SendOutcome> outcome;
    StartSend(std::move(bytes), std::move(hexText), [&outcome](SendOutcome ended) { outcome.set_value(ended); });
    return outcome.get_future().get();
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
        if (const std::shared_ptr<ConnectAttempt> attempt = impl_->attempt) {
            // Found what it gives up: the next connect, maybe a runner's without a ClearCancel, is not refused.
            impl_->cancelRequested = false;
            attempt->Cancel();
        }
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
