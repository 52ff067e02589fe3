// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/cloud_client.h"

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>

#include "client/connect_attempt.h"
#include "client/connection_status.h"
#include "client/receive_stream.h"
#include "codec/message_catalogue.h"
#include "net/event_loop.h"

namespace jrv {

namespace {

// What an open connection is watched for: it always receives.
constexpr uint32_t RECEIVING = NET_READABLE;

struct Connection {
    Connection(std::unique_ptr<CStreamSocket> connected, uint64_t readinessTag, uint64_t maxPacket)
        : socket(std::move(connected)), tag(readinessTag), stream(maxPacket) {}
    std::unique_ptr<CStreamSocket> socket;
    uint64_t tag;  // its readiness's, as its connect attempt's was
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

TrafficEnds EndsOf(const CStreamSocket& socket) {
    Endpoint local;
    Endpoint remote;
    LocalEndpoint(socket.Handle(), local);
    PeerEndpoint(socket.Handle(), remote);
    return {local.address, local.port, remote.address, remote.port, true};
}

}  // namespace

// The open connection, the connected flag, the received bytes and the send queue
// are touched on the network thread only. Callers' operations are posted to it,
// so that thread serialises them with the readiness of the sockets: it is the
// one lock over socket and connected flag, and it never waits. Sends and
// connects queue there and run one at a time, each to its end (its connect,
// then its write) before the next begins. A readiness or a finished write whose
// connection is no longer the current one stays silent: whoever closed or
// replaced it has already told the status.
struct CCloudClient::Impl {
    explicit Impl(CloudClientEvents clientEvents) : events(std::move(clientEvents)) {
        if (!loop.IsOpen()) throw std::system_error(loop.Poller().OpenError(), std::system_category(), "event loop");
        loop.Start([this](std::span<const Readiness> ready) { return Pass(ready); });
    }
    ~Impl();

    // One wait's readiness, then the posted work.
    bool Pass(std::span<const Readiness> ready);
    void OnReady(const std::shared_ptr<Connection>& connection, uint32_t events);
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
    // The front send's bytes go out as the socket takes them; a failed write
    // drops the rest.
    void StartWrite(const std::shared_ptr<Connection>& connection);
    void ContinueWrite();
    void FinishWrite(bool failed);
    void OnWritten(const std::shared_ptr<Connection>& connection, bool failed, size_t written);
    QueuedSend TakeFinished();
    void EndSend(SendOutcome outcome);
    void QuitWhenIdle();
    void Receive(const std::shared_ptr<Connection>& connection);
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

    // First: it ends last, dropping the tasks it did not run while the rest still exists.
    CEventLoop loop;
    const CloudClientEvents events;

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
    // The connection the front send is being written to, and how far.
    std::shared_ptr<Connection> writing;
    size_t writtenBytes = 0;
    // Reused for every receive, so taking small packets allocates nothing.
    std::string hexText;
    bool stopping = false;
    // Written on the network thread, read anywhere.
    std::atomic<bool> connected{false};
    // Sends handed to the loop and not yet queued: a stop waits for them too,
    // as they may come from the done of a send the stop ended.
    std::atomic<size_t> posted{0};
    // The user gave up the connect of the send under way, even before it began.
    std::atomic<bool> cancelRequested{false};
    CTrafficTap tap;  // told on the network thread only
    uint64_t nextConnection = 1;
    uint64_t nextTag = 1;  // of each attempt's socket: never WAKE_TAG
};

// Ends the queued sends as the stop lets them end (at once), then the loop.
CCloudClient::Impl::~Impl() {
    loop.Post([this] {
        stopping = true;
        if (auto trying = std::move(attempt)) trying->Cancel();
        if (auto open = std::move(current)) {
            Tell([&](CTrafficObserver& observer) { observer.OnClosed(open->id, TrafficClose::LOCAL); });
            if (writing == open) loop.Post([this] { FinishWrite(true); });
            open->socket->Close();
        }
        connected = false;
        QuitWhenIdle();
    });
    loop.Join();
}

void CCloudClient::Impl::QuitWhenIdle() {
    if (sends.empty() && !sendRunning && posted.load(std::memory_order_relaxed) == 0) {
        loop.Quit();
        return;
    }
    loop.Post([this] { QuitWhenIdle(); });
}

bool CCloudClient::Impl::Pass(std::span<const Readiness> ready) {
    for (const Readiness& readiness : ready) {
        if (readiness.tag == WAKE_TAG) continue;
        if (attempt && readiness.tag == attempt->Tag()) {
            const std::shared_ptr<ConnectAttempt> trying = attempt;
            trying->OnReady();
        } else if (current && readiness.tag == current->tag) {
            const std::shared_ptr<Connection> open = current;  // a close moves current away
            OnReady(open, readiness.events);
        }
    }
    loop.RunTasks();
    return true;
}

// A write under way goes first, as a failed one closes with its own status.
void CCloudClient::Impl::OnReady(const std::shared_ptr<Connection>& connection, uint32_t readiness) {
    constexpr uint32_t ENDED = NET_ERROR | NET_HANGUP;
    if (writing == connection && (readiness & (NET_WRITABLE | ENDED)) != 0) ContinueWrite();
    if (connection == current && (readiness & (NET_READABLE | ENDED)) != 0) Receive(connection);
}

template <typename Work>
void CCloudClient::Impl::RunOnNetworkThread(Work&& run) {
    if (loop.IsCurrent()) {
        run();
        return;
    }
    std::promise<void> finished;
    loop.Post([&] {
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
    const uint64_t tag = nextTag++;
    attempt = ConnectAttempt::Start(loop, tag, serverHost, serverPort, timeout,
                                    [this, tag, limit, done = std::move(done)](std::unique_ptr<CStreamSocket> socket) {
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
                                        loop.Poller().Change(socket->Handle(), tag, RECEIVING);
                                        current = std::make_shared<Connection>(std::move(socket), tag, limit);
                                        current->id = nextConnection++;
                                        Tell([&](CTrafficObserver& observer) {
                                            observer.OnOpened(current->id, EndsOf(*current->socket));
                                        });
                                        connected = true;
                                        done(NEWLY_CONNECTED);
                                    });
}

// One receive per readiness, into the stream's room.
void CCloudClient::Impl::Receive(const std::shared_ptr<Connection>& connection) {
    const long long received = connection->socket->Receive(connection->stream.Room());
    if (received == SOCKET_WOULD_BLOCK) return;
    if (received <= 0) {
        const bool ended = received == 0;
        Close(ended ? STATUS_SERVER_CLOSED : STATUS_RECEIVE_FAILED, ended ? TrafficClose::PEER : TrafficClose::RESET);
        return;
    }
    const auto count = static_cast<size_t>(received);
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
    StartWrite(connection);
}

// The queue's front stays put until EndSend, so its bytes outlive the write.
void CCloudClient::Impl::StartWrite(const std::shared_ptr<Connection>& connection) {
    writing = connection;
    writtenBytes = 0;
    ContinueWrite();
}

void CCloudClient::Impl::ContinueWrite() {
    const std::span<const uint8_t> bytes = sends.front().bytes.Span();
    while (writtenBytes < bytes.size()) {
        const long long sent = writing->socket->Send(bytes.subspan(writtenBytes));
        if (sent == SOCKET_WOULD_BLOCK) {
            loop.Poller().Change(writing->socket->Handle(), writing->tag, RECEIVING | NET_WRITABLE);
            return;
        }
        if (sent < 0) {
            FinishWrite(true);
            return;
        }
        writtenBytes += static_cast<size_t>(sent);
    }
    FinishWrite(false);
}

void CCloudClient::Impl::FinishWrite(bool failed) {
    const std::shared_ptr<Connection> connection = std::exchange(writing, nullptr);
    if (!connection) return;
    if (connection == current) loop.Poller().Change(connection->socket->Handle(), connection->tag, RECEIVING);
    OnWritten(connection, failed, writtenBytes);
}

void CCloudClient::Impl::OnWritten(const std::shared_ptr<Connection>& connection, bool failed, size_t written) {
    QueuedSend& send = sends.front();
    if (written > 0 && connection == current) {
        Tell([&](CTrafficObserver& observer) { observer.OnSent(connection->id, send.bytes.Span().first(written)); });
    }
    if (failed) {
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
    loop.Post([this] { RunNext(); });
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
    // A write under way then fails, told later as the system would tell it.
    if (writing == closing) loop.Post([this, closing] {
        if (writing == closing) FinishWrite(true);
    });
    closing->socket->Close();  // which ends its watch: its readiness is told no more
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
    impl_->loop.Post([this, connect = std::move(connect)]() mutable { impl_->Queue(std::move(connect)); });
    return result.get_future().get();
}

void CCloudClient::StartSend(SharedBytes bytes, std::string hexText, SendDone done) {
    impl_->posted.fetch_add(1, std::memory_order_relaxed);
    impl_->loop.Post([this, send = QueuedSend{std::move(bytes), std::move(hexText), std::move(done), {}}]() mutable {
        impl_->posted.fetch_sub(1, std::memory_order_relaxed);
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
        if (observer && impl_->current) observer->OnOpened(impl_->current->id, EndsOf(*impl_->current->socket));
    });
}

}  // namespace jrv
