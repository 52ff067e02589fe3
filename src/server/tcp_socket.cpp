// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CTCPSocket's own calls: the settings, Listen, the start and the stop of the
// network threads, and the calls of the owner that find a connection's loop.
#include "server/tcp_socket.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "net/listener.h"
#include "server/transport_session.h"

namespace jrv {

using transport::DescriptorLimit;
using transport::Client;
using transport::Loop;
using transport::Session;

// Holds the settings and the current Session, and turns the public calls into work on that
// session. Listen builds a Session from the settings and publishes it, StartThread runs its loops,
// and Stop ends them and lets the session go; another Listen is taken only after ClearListening. A
// setter for a limit, the backlog or the thread count changes only Impl, so a session already
// built keeps its values. Calls from other threads hold the session by a counted pointer, while
// network threads recognise their own session without the lock.
struct CTCPSocket::Impl {
    mutable std::mutex sessionLock;  // guards `session` itself
    std::shared_ptr<Session> session;
    bool listening = false;
    int port = -1;
    size_t maxClients = DEFAULT_MAX_CLIENTS;
    size_t threads = 1;
    size_t maxQueuedSend = MAX_QUEUED_SEND;
    std::chrono::milliseconds sendStallLimit = SEND_STALL_LIMIT;
    std::chrono::milliseconds silentGrace = SILENT_GRACE;
    int backlog = LISTEN_BACKLOG;
    // The tap, the observed flag and the last error are shared with each session Listen builds, so
    // an observer set before Listen applies to it and an error can still be read after Stop has
    // let the session go.
    std::shared_ptr<CTrafficTap> tap = std::make_shared<CTrafficTap>();
    std::shared_ptr<std::atomic<bool>> observed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> lastError = std::make_shared<std::atomic<int>>(0);

    // `session` without its lock: on the path of every packet the network
    // threads would otherwise all take one lock and one reference count.
    std::atomic<Session*> sessionSeen{nullptr};

    // The copy is made under the lock, so the caller's session stays alive even if Stop clears the
    // current one a moment later.
    std::shared_ptr<Session> Current() const {
        std::lock_guard guard(sessionLock);
        return session;
    }
    void SetCurrent(std::shared_ptr<Session> next) {
        std::lock_guard guard(sessionLock);
        session = std::move(next);
        // Stored under the same lock as `session`, so the two cannot settle on different sessions.
        // The release pairs with the acquire in OwnSession: a thread that sees the pointer also
        // sees what Listen filled in.
        sessionSeen.store(session.get(), std::memory_order_release);
    }
    // The current session when the caller is one of its network threads
    // (which keep it alive while they run), with the caller's loop; else null.
    Session* OwnSession(int& loop) const {
        const transport::ThreadPlace here = transport::currentPlace;
        Session* seen = sessionSeen.load(std::memory_order_acquire);
        // The pointer is only compared until it matches, as it may name a session this thread does
        // not keep alive. A thread left over from a stopped session gets null here.
        if (seen == nullptr || here.session != seen) return nullptr;
        loop = here.loop;
        return seen;
    }
};

CTCPSocket::CTCPSocket() : impl_(std::make_unique<Impl>()) {}

CTCPSocket::~CTCPSocket() { Stop(); }

int CTCPSocket::Listen(int port, std::string_view bindAddress) {
    // Port 0 passes, as it asks the system to choose. A refusal here leaves the last error as it
    // was.
    if (impl_->listening || port < 0 || port > 65535) return 0;
    auto session = std::make_shared<Session>(impl_->threads);
    session->lastError = impl_->lastError;
    session->tap = impl_->tap;
    session->observed = impl_->observed;
    int error = OpenListener(bindAddress, port, impl_->backlog, session->acceptor);
    // Asks the socket what it was bound to: for port 0 this gives LocalPort the chosen number,
    // while Port goes on returning 0.
    if (error == 0 && !LocalEndpoint(session->acceptor.Get(), session->local)) error = errno;
    if (error != 0) {
        impl_->lastError->store(error);
        return 0;
    }
    // With the default 4096 clients, one thread and an open-file limit of 1024, 32 + 2 * 1 = 34
    // descriptors are reserved and the limit becomes 990.
    session->maxClients = std::min(impl_->maxClients, DescriptorLimit(impl_->threads));
    session->maxQueuedSend = impl_->maxQueuedSend;
    session->sendStallLimit = impl_->sendStallLimit;
    session->silentGrace = impl_->silentGrace;
    // TakeAtDescriptorLimit closes this one to gain room for a pending connection when the process
    // has no descriptor left, then opens it again.
    session->spareDescriptor.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Published only once every setting is in place; the local pointer is empty from here on.
    impl_->SetCurrent(std::move(session));
    impl_->port = port;
    impl_->listening = true;
    return 1;
}

int CTCPSocket::StartThread(CClientEventHandler& owner) {
    const auto session = impl_->Current();
    if (!impl_->listening || !session || session->started) return 0;
    // Only the address is kept, so the owner must outlive the network threads that notify it.
    session->owner = &owner;
    // All loops are checked before one is started, so a failure here leaves no thread to undo.
    for (auto& loop : session->loops) {
        if (!loop->events.IsOpen()) {
            impl_->lastError->store(loop->events.Poller().OpenError());
            return 0;
        }
    }
    if (!session->loops[0]->events.Poller().Watch(session->acceptor.Get(), transport::ACCEPT_TAG, NET_READABLE)) {
        impl_->lastError->store(errno);
        return 0;
    }
    for (auto& loop : session->loops) loop->alive = std::make_shared<Loop*>(loop.get());
    // Set before the first thread starts, because accepting, adopting and posted tasks all give up
    // when they find it false.
    session->running = true;
    session->started = true;
    try {
        for (auto& loop : session->loops) {
            Loop* raw = loop.get();
            // The callback holds the session itself: a thread detached by Stop may still be using
            // it after this socket has let it go.
            loop->events.Start([session, raw](std::span<const Readiness> ready) { return session->RunPass(*raw, ready); });
        }
    } catch (const std::system_error& failure) {
        // A thread could not be created, perhaps after others had started. The flag is cleared
        // first so that those stop taking work, then every loop is ended and joined before the
        // call reports failure.
        session->running = false;
        for (auto& loop : session->loops) {
            loop->events.Quit();
            loop->events.Join();
        }
        session->started = false;
        impl_->lastError->store(failure.code().value());
        return 0;
    }
    return 1;
}

int CTCPSocket::Stop() {
    const auto session = impl_->Current();
    if (!impl_->listening || !session) return 0;
    // Listening without threads: the sockets are closed here, but the result is 0 because nothing
    // was running.
    if (!session->started) {
        session->CloseAll();
        impl_->SetCurrent(nullptr);
        return 0;
    }
    session->running = false;
    // All loops are told to quit before the first is joined, so they wind down together and not
    // one after another.
    for (auto& loop : session->loops) loop->events.Quit();
    // Called from inside a notification (or a posted task) a network thread
    // is waiting for this very call: it cannot be joined, so it is left to end
    // by itself; it touches nothing once it sees `running` cleared.
    for (auto& loop : session->loops) {
        if (loop->events.IsCurrent()) {
            loop->events.Detach();
        } else {
            loop->events.Join();
        }
    }
    // The other loops have ended by now, and a calling network thread stands still inside its
    // notification, so no pass is working on the clients being closed.
    session->CloseAll();
    impl_->SetCurrent(nullptr);
    return 1;
}

void CTCPSocket::CloseClient(SocketHandle socket) {
    const auto session = impl_->Current();
    if (!session) return;
    // LoopOf releases the loop's lock before Close takes it again. Close therefore looks the
    // handle up once more, and does nothing if the client left in between.
    if (Loop* loop = session->LoopOf(socket, CurrentLoop())) session->Close(*loop, socket);
}

int CTCPSocket::SendTo(SocketHandle socket, std::span<const uint8_t> bytes) {
    std::shared_ptr<Session> held;
    int current = -1;
    // A send from a handler, the frequent case, needs neither the session lock nor a reference
    // count; any other thread holds the session through `held`.
    Session* session = impl_->OwnSession(current);
    if (session == nullptr) {
        held = impl_->Current();
        session = held.get();
    }
    if (session == nullptr) return SEND_NOT_WATCHED;
    // The lookup and the Take share one hold of the loop's lock, so the client cannot be closed
    // between them. An empty result means the handle is not open on this loop; any number from
    // Take, a failure included, ends the search.
    auto tryLoop = [&](Loop& loop) -> std::optional<int> {
        std::lock_guard guard(loop.lock);
        Client* found = session->FindOpen(loop, socket);
        if (found == nullptr) return std::nullopt;
        return session->Take(loop, *found, socket, bytes);
    };
    if (current >= 0) {
        if (const auto sent = tryLoop(*session->loops[static_cast<size_t>(current)])) return *sent;
    }
    // Reached by outside threads, and by a network thread sending to another loop's client. The
    // caller's own loop is then searched twice, which costs one lookup.
    for (auto& loop : session->loops) {
        if (const auto sent = tryLoop(*loop)) return *sent;
    }
    return SEND_NOT_WATCHED;
}

void CTCPSocket::PauseReading(SocketHandle socket) {
    const auto session = impl_->Current();
    if (Loop* loop = session ? session->LoopOf(socket, CurrentLoop()) : nullptr) session->SetReading(*loop, socket, false);
}

void CTCPSocket::ResumeReading(SocketHandle socket) {
    const auto session = impl_->Current();
    if (Loop* loop = session ? session->LoopOf(socket, CurrentLoop()) : nullptr) session->SetReading(*loop, socket, true);
}

bool CTCPSocket::IsListening() const { return impl_->listening; }

void CTCPSocket::ClearListening() { impl_->listening = false; }

bool CTCPSocket::IsRunning() const {
    const auto session = impl_->Current();
    return session && session->running;
}

// A successful Listen does not reset this, so it has meaning only after a call that reported
// failure.
int CTCPSocket::LastError() const { return impl_->lastError->load(); }

int CTCPSocket::Port() const { return impl_->port; }

int CTCPSocket::LocalPort() const {
    const auto session = impl_->Current();
    return session ? session->local.port : -1;
}

std::string CTCPSocket::LocalAddress() const {
    const auto session = impl_->Current();
    return session ? session->local.address : std::string();
}

size_t CTCPSocket::ClientCount() const {
    const auto session = impl_->Current();
    return session ? session->clientCount.load() : 0;
}

void CTCPSocket::SetMaxClients(size_t maxClients) { impl_->maxClients = std::max<size_t>(maxClients, 1); }

size_t CTCPSocket::MaxClients() const {
    const auto session = impl_->Current();
    // Before Listen this is the limit Listen would set now; afterwards it is the one fixed in the
    // session.
    return session ? session->maxClients : std::min(impl_->maxClients, DescriptorLimit(impl_->threads));
}

void CTCPSocket::SetSilentGrace(std::chrono::milliseconds grace) {
    impl_->silentGrace = std::max(grace, std::chrono::milliseconds(0));
}

void CTCPSocket::SetMaxQueuedSend(size_t bytes) { impl_->maxQueuedSend = std::max<size_t>(bytes, 1); }

void CTCPSocket::SetSendStallLimit(std::chrono::milliseconds limit) {
    // ArmStallCheck waits for the shorter of one second and this limit, so a limit of 200 ms is
    // also checked after 200 ms.
    impl_->sendStallLimit = std::max(limit, std::chrono::milliseconds(1));
}

void CTCPSocket::SetListenBacklog(int backlog) { impl_->backlog = std::max(backlog, 1); }

void CTCPSocket::SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer) {
    const auto session = impl_->Current();
    if (!session) {
        impl_->observed->store(observer != nullptr);
        impl_->tap->Set(std::move(observer));
        return;
    }
    // Under every loop's lock: the connections already open are announced
    // before any of their bytes can reach the new observer.
    std::vector<std::unique_lock<std::mutex>> held;
    // The locks are taken in loop order and held until the return, so two such calls at once
    // cannot block each other.
    for (auto& loop : session->loops) held.emplace_back(loop->lock);
    // The tap is filled before the flag is raised. The observer is copied, not moved, because the
    // announcements below still use it.
    impl_->tap->Set(observer);
    impl_->observed->store(observer != nullptr);
    if (!observer) return;
    for (auto& loop : session->loops) {
        loop->clients.ForEach([&](SocketHandle handle, const std::shared_ptr<Client>& client) {
            observer->OnOpened(handle, EndsOf(*client));
        });
        // Connections the owner has closed may still have bytes to write and a closing to report,
        // so they are announced too.
        for (const auto& [handle, closing] : loop->closing) observer->OnOpened(handle, EndsOf(*closing.client));
    }
}

void CTCPSocket::SetThreadCount(size_t threads) { impl_->threads = std::clamp<size_t>(threads, 1, MAX_NETWORK_THREADS); }

size_t CTCPSocket::LoopCount() const { return impl_->threads; }

int CTCPSocket::CurrentLoop() const {
    int loop = -1;
    // A network thread of another CTCPSocket also gets -1, as its session is not this one.
    return impl_->OwnSession(loop) != nullptr ? loop : -1;
}

bool CTCPSocket::Post(std::function<void()> task) { return PostTo(0, std::move(task)); }

bool CTCPSocket::PostTo(size_t loop, std::function<void()> task) {
    const auto session = impl_->Current();
    if (!session || !session->running || loop >= session->loops.size()) return false;
    Loop& target = *session->loops[loop];
    // The loop's thread keeps the session alive while it runs the task.
    target.events.Post([raw = session.get(), &target, task = std::move(task)] {
        // A task accepted before a Stop can still be reached after it; it is then dropped although
        // PostTo returned true.
        if (!raw->running) return;
        task();
        raw->EndTurnSoon(target);  // what the task logged and sent goes out as a turn
    });
    return true;
}

bool CTCPSocket::PostAll(const std::function<void()>& task) {
    const auto session = impl_->Current();
    if (!session || !session->running) return false;
    // Each loop gets its own copy of the task, and the copies may run at the same time, so
    // whatever they share by pointer or reference must bear that.
    for (size_t loop = 0; loop < session->loops.size(); ++loop) PostTo(loop, task);
    return true;
}

bool CTCPSocket::PostAfter(size_t loop, std::chrono::milliseconds delay, std::function<void()> task) {
    const auto session = impl_->Current();
    if (!session || !session->running || loop >= session->loops.size()) return false;
    Loop& target = *session->loops[loop];
    // A stop drops the timer with the loop's other work.
    target.events.AddTimer(CEventLoop::Clock::now() + delay, [raw = session.get(), &target, task = std::move(task)] {
        if (!raw->running) return;
        auto call = [&] { task(); };
        // Unlike a PostTo task, this one runs through Notify as the owner's handlers do, and the
        // turn is ended only if Notify returns true.
        if (raw->Notify(call)) raw->EndTurnSoon(target);
    });
    return true;
}

}  // namespace jrv
