#include "server/tcp_socket.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace jrv {

namespace {

using asio::ip::tcp;

// How long the acceptor rests after a failed accept (out of descriptors, for
// example) instead of failing again at once.
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(50);
// Bytes that did not fit in a client's socket buffer wait in its own queue,
// up to this many; a packet that would go beyond is refused whole. A device
// that stops reading its answers therefore never holds up the others, and a
// device's stream is never cut inside a packet.
constexpr size_t MAX_QUEUED_SEND = size_t{256} << 10;  // four command pushes of the largest file

std::atomic<SocketHandle> nextHandle{1};

std::string AddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

size_t DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return limit.rlim_cur > RESERVED_DESCRIPTORS ? static_cast<size_t>(limit.rlim_cur - RESERVED_DESCRIPTORS) : 1;
}

// Writes what the socket buffer takes now, without waiting; error is set
// only for a failure other than a full buffer.
size_t WriteNow(tcp::socket& socket, std::span<const uint8_t> bytes, asio::error_code& error) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        sent += socket.write_some(asio::buffer(bytes.data() + sent, bytes.size() - sent), error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            error.clear();
            break;
        }
        if (error) break;
    }
    return sent;
}

struct Client {
    Client(tcp::socket s, std::string a, uint16_t p) : socket(std::move(s)), address(std::move(a)), port(p) {}
    tcp::socket socket;
    std::string address;
    uint16_t port;
    std::string localAddress;  // for a recording of the connection
    uint16_t localPort = 0;
    // Bytes the socket buffer did not take yet: those handed to the write in
    // progress (from writingFrom on), then those queued after them.
    std::shared_ptr<std::vector<uint8_t>> writing;
    size_t writingFrom = 0;
    std::vector<uint8_t> queued;

    size_t WaitingBytes() const { return (writing ? writing->size() - writingFrom : 0) + queued.size(); }
};

TrafficEnds EndsOf(const Client& client) {
    return {client.localAddress, client.localPort, client.address, client.port, false};
}

}  // namespace

// Everything of one run, from Listen to Stop. The network thread keeps it
// alive while it runs, so a thread left to finish on its own after Stop
// never meets freed memory.
struct Session {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::endpoint local;

    // Guards the client table and every client socket; never held across a
    // notification, so handlers may call SendTo and CloseClient.
    std::mutex lock;
    std::unordered_map<SocketHandle, std::unique_ptr<Client>> clients;
    size_t maxClients = DEFAULT_MAX_CLIENTS;

    std::atomic<bool> running{false};
    bool started = false;
    std::thread thread;
    std::thread::id threadId;
    CClientEventHandler* owner = nullptr;
    std::unique_ptr<CHandOff> handOff;
    std::shared_ptr<std::atomic<int>> lastError;

    std::array<uint8_t, RECEIVE_CHUNK> buffer{};  // the one receive buffer of the thread
    std::shared_ptr<CTrafficTap> tap;  // told under `lock`, so it sees each connection's bytes in order

    template <typename Call>
    void Tell(Call call) {
        if (const auto observer = tap->Get()) call(*observer);
    }

    // Gives the call to the owner; false when the server is stopping, and
    // then the caller touches nothing more.
    template <typename Call>
    bool Notify(Call& call) {
        if (!running) return false;
        if (handOff) {
            if (!handOff->Run(std::function<void()>(std::ref(call)))) return false;
        } else {
            call();
        }
        return running;
    }

    void Accept() {
        acceptor.async_accept([this](const asio::error_code& error, tcp::socket peer) {
            OnAccept(error, std::move(peer));
        });
    }

    void OnAccept(const asio::error_code& error, tcp::socket peer) {
        if (!running || error == asio::error::operation_aborted) return;
        if (error) {
            acceptRetry.expires_after(ACCEPT_RETRY);
            acceptRetry.async_wait([this](const asio::error_code& waited) {
                if (!waited && running) Accept();
            });
            return;
        }
        asio::error_code ignored;
        const tcp::endpoint remote = peer.remote_endpoint(ignored);
        ClientEvent event;
        event.kind = CLIENT_CONNECTED;
        if (!ignored) {
            event.address = AddressText(remote.address());
            event.port = remote.port();
            std::lock_guard guard(lock);
            if (clients.size() < maxClients) {
                peer.non_blocking(true, ignored);
                peer.set_option(tcp::no_delay(true), ignored);
                event.socket = nextHandle++;
                const tcp::endpoint here = peer.local_endpoint(ignored);
                auto client = std::make_unique<Client>(std::move(peer), event.address, remote.port());
                client->localAddress = AddressText(here.address());
                client->localPort = here.port();
                Tell([&](CTrafficObserver& observer) { observer.OnOpened(event.socket, EndsOf(*client)); });
                clients.emplace(event.socket, std::move(client));
            } else {
                peer.close(ignored);  // beyond the limit: refused unannounced
            }
        }
        if (event.socket != NO_SOCKET) {
            auto call = [&] { owner->OnClientEvent(event); };
            if (!Notify(call)) return;
            WaitForData(event.socket);
        }
        Accept();
    }

    void WaitForData(SocketHandle handle) {
        std::lock_guard guard(lock);
        const auto found = clients.find(handle);
        if (found != clients.end()) ArmRead(*found->second, handle);
    }

    void ArmRead(Client& client, SocketHandle handle) {
        client.socket.async_wait(tcp::socket::wait_read,
                                 [this, handle](const asio::error_code& error) { OnReadable(handle, error); });
    }

    void OnReadable(SocketHandle handle, const asio::error_code& waited) {
        if (!running || waited == asio::error::operation_aborted) return;
        ClientEvent event;
        size_t count = 0;
        {
            std::lock_guard guard(lock);
            const auto found = clients.find(handle);
            if (found == clients.end()) return;  // closed by the owner meanwhile
            Client& client = *found->second;
            asio::error_code error;
            count = client.socket.read_some(asio::buffer(buffer), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                ArmRead(client, handle);
                return;
            }
            event.socket = handle;
            event.address = client.address;
            event.port = client.port;
            if (error || count == 0) {
                const TrafficClose how = error == asio::error::eof ? TrafficClose::PEER : TrafficClose::RESET;
                Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, how); });
                lastError->store(error.value());
                client.socket.close(error);
                clients.erase(found);
                event.kind = CLIENT_DISCONNECTED;
            } else {
                Tell([&](CTrafficObserver& observer) { observer.OnReceived(handle, {buffer.data(), count}); });
            }
        }
        if (event.kind == CLIENT_DISCONNECTED) {
            auto call = [&] { owner->OnClientEvent(event); };
            Notify(call);
            return;
        }
        event.data = buffer.data();
        auto call = [&] { owner->OnClientData(event, static_cast<int>(count)); };
        if (!Notify(call)) return;
        WaitForData(handle);
    }

    // Under the lock. What the socket buffer does not take now waits in the
    // client's queue and is written as room comes; the bytes accepted, or
    // SEND_FAILED.
    int Send(Client& client, SocketHandle handle, std::span<const uint8_t> bytes) {
        size_t sent = 0;
        if (client.WaitingBytes() == 0) {
            asio::error_code error;
            sent = WriteNow(client.socket, bytes, error);
            if (sent > 0) Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, bytes.first(sent)); });
            if (error) {
                lastError->store(error.value());
                return sent > 0 ? static_cast<int>(sent) : SEND_FAILED;
            }
        }
        const std::span<const uint8_t> rest = bytes.subspan(sent);
        if (rest.empty()) return static_cast<int>(sent);
        // Once part of a packet is out, the rest must follow whatever waits.
        if (sent == 0 && client.WaitingBytes() + rest.size() > MAX_QUEUED_SEND) {
            lastError->store(static_cast<int>(std::errc::no_buffer_space));
            return SEND_FAILED;
        }
        client.queued.insert(client.queued.end(), rest.begin(), rest.end());
        if (!client.writing) StartWrite(client, handle);
        return static_cast<int>(bytes.size());
    }

    // Under the lock: the queued bytes become the write in progress.
    void StartWrite(Client& client, SocketHandle handle) {
        client.writing = std::make_shared<std::vector<uint8_t>>(std::move(client.queued));
        client.queued.clear();
        client.writingFrom = 0;
        WriteSome(client, handle);
    }

    void WriteSome(Client& client, SocketHandle handle) {
        const auto bytes = client.writing;  // alive until the write ends, whatever becomes of the client
        client.socket.async_write_some(
            asio::buffer(bytes->data() + client.writingFrom, bytes->size() - client.writingFrom),
            [this, handle, bytes](const asio::error_code& error, size_t count) { OnWritten(handle, error, count); });
    }

    void OnWritten(SocketHandle handle, const asio::error_code& error, size_t count) {
        if (!running || error == asio::error::operation_aborted) return;
        std::lock_guard guard(lock);
        const auto found = clients.find(handle);
        if (found == clients.end()) return;
        Client& client = *found->second;
        if (count > 0) {
            const std::span<const uint8_t> written(client.writing->data() + client.writingFrom, count);
            Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, written); });
        }
        client.writingFrom += count;
        if (error) {
            // A broken connection is reported by its next receive; what waits goes.
            client.writing.reset();
            client.queued.clear();
            return;
        }
        if (client.writingFrom < client.writing->size()) {
            WriteSome(client, handle);
            return;
        }
        client.writing.reset();
        if (!client.queued.empty()) StartWrite(client, handle);
    }

    // After the thread has ended, or while it stands still in a notification.
    void CloseAll() {
        std::lock_guard guard(lock);
        asio::error_code ignored;
        acceptor.close(ignored);
        acceptRetry.cancel();
        for (auto& [handle, client] : clients) {
            // Named apart: clang 14 lets no lambda capture a structured binding.
            const auto closed = handle;
            Tell([&](CTrafficObserver& observer) { observer.OnClosed(closed, TrafficClose::LOCAL); });
            client->socket.shutdown(tcp::socket::shutdown_receive, ignored);
            client->socket.close(ignored);
        }
        clients.clear();
    }
};

struct CTCPSocket::Impl {
    mutable std::mutex sessionLock;  // guards `session` itself
    std::shared_ptr<Session> session;
    bool listening = false;
    int port = -1;
    size_t maxClients = DEFAULT_MAX_CLIENTS;
    int backlog = LISTEN_BACKLOG;
    PostFunction post;
    std::shared_ptr<CTrafficTap> tap = std::make_shared<CTrafficTap>();
    std::shared_ptr<std::atomic<int>> lastError = std::make_shared<std::atomic<int>>(0);

    std::shared_ptr<Session> Current() const {
        std::lock_guard guard(sessionLock);
        return session;
    }
    void SetCurrent(std::shared_ptr<Session> next) {
        std::lock_guard guard(sessionLock);
        session = std::move(next);
    }
};

CTCPSocket::CTCPSocket() : impl_(std::make_unique<Impl>()) {}

CTCPSocket::~CTCPSocket() { Stop(); }

int CTCPSocket::Listen(int port, std::string_view bindAddress) {
    if (impl_->listening || port < 0 || port > 65535) return 0;
    auto session = std::make_shared<Session>();
    session->lastError = impl_->lastError;
    session->tap = impl_->tap;
    asio::error_code error;
    asio::ip::address address = asio::ip::address_v4::any();
    if (!bindAddress.empty()) address = asio::ip::make_address(std::string(bindAddress), error);
    if (!error) {
        const tcp::endpoint endpoint(address, static_cast<uint16_t>(port));
        session->acceptor.open(endpoint.protocol(), error);
        if (!error) session->acceptor.set_option(asio::socket_base::keep_alive(true), error);
        // A stopped server leaves connections in TIME_WAIT; listening again on
        // the same port must still work.
        if (!error) session->acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) session->acceptor.bind(endpoint, error);
        if (!error) session->acceptor.listen(impl_->backlog, error);
        if (!error) session->local = session->acceptor.local_endpoint(error);
    }
    if (error) {
        impl_->lastError->store(error.value());
        asio::error_code ignored;
        session->acceptor.close(ignored);
        return 0;
    }
    session->maxClients = std::min(impl_->maxClients, DescriptorLimit());
    impl_->SetCurrent(std::move(session));
    impl_->port = port;
    impl_->listening = true;
    return 1;
}

int CTCPSocket::StartThread(CClientEventHandler& owner) {
    const auto session = impl_->Current();
    if (!impl_->listening || !session || session->started) return 0;
    session->owner = &owner;
    if (impl_->post) session->handOff = std::make_unique<CHandOff>(impl_->post);
    session->work.emplace(session->io.get_executor());
    session->running = true;
    session->started = true;
    session->Accept();
    try {
        session->thread = std::thread([session] { session->io.run(); });
    } catch (const std::system_error& failure) {
        session->running = false;
        session->started = false;
        impl_->lastError->store(failure.code().value());
        return 0;
    }
    session->threadId = session->thread.get_id();
    return 1;
}

int CTCPSocket::Stop() {
    const auto session = impl_->Current();
    if (!impl_->listening || !session) return 0;
    if (!session->started) {
        session->CloseAll();
        impl_->SetCurrent(nullptr);
        return 0;
    }
    session->running = false;
    if (session->handOff) session->handOff->Close();
    session->io.stop();
    // Called from inside a notification (or a posted task) the network thread
    // is waiting for this very call: it cannot be joined, so it is left to end
    // by itself; it touches nothing once it sees `running` cleared.
    const bool insideThread = std::this_thread::get_id() == session->threadId ||
                              (session->handOff && session->handOff->InCallOnThisThread());
    if (insideThread) {
        session->thread.detach();
    } else {
        session->thread.join();
    }
    session->CloseAll();
    impl_->SetCurrent(nullptr);
    return 1;
}

void CTCPSocket::CloseClient(SocketHandle socket) {
    const auto session = impl_->Current();
    if (!session) return;
    std::lock_guard guard(session->lock);
    const auto found = session->clients.find(socket);
    if (found == session->clients.end()) return;
    session->Tell([&](CTrafficObserver& observer) { observer.OnClosed(socket, TrafficClose::LOCAL); });
    asio::error_code ignored;
    found->second->socket.shutdown(tcp::socket::shutdown_receive, ignored);
    found->second->socket.close(ignored);
    session->clients.erase(found);
}

int CTCPSocket::SendTo(SocketHandle socket, std::span<const uint8_t> bytes) {
    const auto session = impl_->Current();
    if (!session) return SEND_NOT_WATCHED;
    std::lock_guard guard(session->lock);
    const auto found = session->clients.find(socket);
    if (found == session->clients.end()) return SEND_NOT_WATCHED;
    return session->Send(*found->second, socket, bytes);
}

bool CTCPSocket::IsListening() const { return impl_->listening; }

void CTCPSocket::ClearListening() { impl_->listening = false; }

bool CTCPSocket::IsRunning() const {
    const auto session = impl_->Current();
    return session && session->running;
}

int CTCPSocket::LastError() const { return impl_->lastError->load(); }

int CTCPSocket::Port() const { return impl_->port; }

int CTCPSocket::LocalPort() const {
    const auto session = impl_->Current();
    return session ? session->local.port() : -1;
}

std::string CTCPSocket::LocalAddress() const {
    const auto session = impl_->Current();
    return session ? AddressText(session->local.address()) : std::string();
}

size_t CTCPSocket::ClientCount() const {
    const auto session = impl_->Current();
    if (!session) return 0;
    std::lock_guard guard(session->lock);
    return session->clients.size();
}

void CTCPSocket::SetMaxClients(size_t maxClients) { impl_->maxClients = std::max<size_t>(maxClients, 1); }

size_t CTCPSocket::MaxClients() const {
    const auto session = impl_->Current();
    return session ? session->maxClients : std::min(impl_->maxClients, DescriptorLimit());
}

void CTCPSocket::SetListenBacklog(int backlog) { impl_->backlog = std::max(backlog, 1); }

void CTCPSocket::SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer) {
    const auto session = impl_->Current();
    if (!session) {
        impl_->tap->Set(std::move(observer));
        return;
    }
    // Under the client lock: the connections already open are announced
    // before any of their bytes can reach the new observer.
    std::lock_guard guard(session->lock);
    impl_->tap->Set(observer);
    if (!observer) return;
    for (const auto& [handle, client] : session->clients) observer->OnOpened(handle, EndsOf(*client));
}

void CTCPSocket::SetOwnerThread(PostFunction post) { impl_->post = std::move(post); }

bool CTCPSocket::Post(std::function<void()> task) {
    const auto session = impl_->Current();
    if (!session || !session->running) return false;
    asio::post(session->io, [raw = session.get(), task = std::move(task)] {
        if (raw->running) task();
    });
    return true;
}

}  // namespace jrv
