// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading, on the connection's loop: one pass hands each ready connection one
// read, runs the loop's posted work, then the owner's backlog, and ends the
// pass's turn before the loop waits again.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "server/transport_session.h"

namespace jrv::transport {

// The network thread's body after each wait; false once the server stops.
bool Session::RunPass(Loop& loop, std::span<const Readiness> ready) {
    currentPlace = {this, static_cast<int>(loop.index)};
    if (!running) return false;
    Pass(loop, ready);
    loop.events.SetAgain(loop.again);
    return running;
}

void Session::Pass(Loop& loop, std::span<const Readiness> ready) {
    {
        std::lock_guard guard(loop.lock);
        loop.polling = true;
    }
    // A pass that may have left readiness behind (a full list, a read that
    // filled the buffer) looks again at once.
    const size_t count = ready.size();
    bool left = count == CEventLoop::READY_AT_ONCE;
    bool read = loop.again;
    for (size_t i = 0; i < count && running; ++i) {
        if (i + PREFETCH_AHEAD < count) {
            const Readiness& ahead = ready[i + PREFETCH_AHEAD];
            if (ahead.tag != WAKE_TAG && ahead.tag != ACCEPT_TAG) PrefetchClient(ahead.Pointer());
        }
        const Readiness& one = ready[i];
        const uint64_t tag = one.tag;
        const uint32_t events = one.events;
        if (tag == WAKE_TAG) continue;
        if (tag == ACCEPT_TAG) {
            AcceptReady();
            continue;
        }
        Client& client = *static_cast<Client*>(one.Pointer());
        if ((events & NET_WRITABLE) != 0) Writable(loop, client);
        if ((events & (NET_READABLE | NET_PEER_CLOSED | NET_HANGUP | NET_ERROR)) != 0) {
            read = true;
            left = ReadOnce(loop, client, (events & (NET_HANGUP | NET_ERROR)) != 0) || left;
        }
    }
    if (!running) return;
    loop.events.RunTasks();
    if (!running) return;
    bool backlog = false;
    if (read) {
        auto call = [&] { backlog = owner->HandleBacklog(loop.index); };
        if (!Notify(call)) return;
        if (backlog) {
            EndTurnSoon(loop);
            loop.backlog = true;
        } else if (loop.backlog) {
            EndTurnSoon(loop);
            loop.backlog = false;
        }
    }
    // The pass's answers go now, before the loop waits again.
    bool due = false;
    {
        std::lock_guard guard(loop.lock);
        loop.polling = false;
        due = loop.endPosted;
        loop.recent = nullptr;
        loop.retired.clear();
    }
    if (due) EndTurn(loop);
    loop.again = left || backlog;
}

// One read of at most READ_SHARE bytes, handed on in pieces of at most RECEIVE_CHUNK.
// A paused connection is read only once it hung up or broke: its end
// comes at once, and nothing it still had to say can be answered anyway.
// True when the connection may have more to read now.
bool Session::ReadOnce(Loop& loop, Client& client, bool ended) {
    const SocketHandle handle = client.handle;
    ClientEvent event;
    event.socket = handle;
    event.loop = loop.index;
    ssize_t count = 0;
    {
        std::lock_guard guard(loop.lock);
        if (client.gone || client.closing) return false;  // closed by the owner meanwhile
        loop.recent = &client;
        if (client.paused && !ended) return false;
        count = ::recv(client.socket.Get(), loop.buffer.data(), loop.buffer.size(), 0);
        if (count < 0 && errno == EINTR) return true;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        event.address = client.address;
        event.port = client.port;
        if (count <= 0) {
            const TrafficClose how = count == 0 ? TrafficClose::PEER : TrafficClose::RESET;
            Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, how); });
            lastError->store(count < 0 ? errno : 0);
            std::shared_ptr<Client> gone = std::move(*loop.clients.Find(handle));
            loop.clients.Erase(handle);
            gone->gone = true;
            Unwatch(loop, *gone);
            gone->socket.Close();
            loop.retired.push_back(std::move(gone));
            --clientCount;
            event.kind = CLIENT_DISCONNECTED;
        } else {
            if (client.silent) [[unlikely]] client.silent = false;  // its silent entry goes when met
            const std::span<const uint8_t> received(loop.buffer.data(), static_cast<size_t>(count));
            Tell([&](CTrafficObserver& observer) { observer.OnReceived(handle, received); });
        }
    }
    if (event.kind == CLIENT_DISCONNECTED) {
        auto call = [&] { owner->OnClientEvent(event); };
        if (Notify(call)) EndTurnSoon(loop);
        return false;
    }
    for (size_t at = 0; at < static_cast<size_t>(count); at += RECEIVE_CHUNK) {
        event.data = loop.buffer.data() + at;
        const int piece = static_cast<int>(std::min<size_t>(RECEIVE_CHUNK, static_cast<size_t>(count) - at));
        auto call = [&] { owner->OnClientData(event, piece); };
        if (!Notify(call)) return false;
    }
    EndTurnSoon(loop);
    return static_cast<size_t>(count) == loop.buffer.size();
}

void Session::SetReading(Loop& loop, SocketHandle handle, bool reading) {
    std::lock_guard guard(loop.lock);
    const auto* found = loop.clients.Find(handle);
    if (found == nullptr) return;
    (*found)->paused = !reading;
    Watch(loop, **found);
}

// Under the loop's lock: the connection is watched for what it waits for,
// reading while open and not paused, room while a write is in flight.
void Session::Watch(Loop& loop, Client& client) {
    uint32_t events = 0;
    if (!client.closing && !client.paused) events |= NET_READABLE | NET_PEER_CLOSED;
    if (client.writing) events |= NET_WRITABLE;
    if (events == 0 && client.closing) {
        Unwatch(loop, client);  // a hang-up would be reported at every wait
        return;
    }
    if (client.watched && events == client.events) return;
    CPoller& poller = loop.events.Poller();
    if (client.watched) {
        poller.Change(client.socket.Get(), TagOf(&client), events);
    } else {
        poller.Watch(client.socket.Get(), TagOf(&client), events);
    }
    client.watched = true;
    client.events = events;
}

// Under the loop's lock: the connection is watched no more.
void Session::Unwatch(Loop& loop, Client& client) {
    if (!client.watched) return;
    loop.events.Poller().Unwatch(client.socket.Get());
    client.watched = false;
}

}  // namespace jrv::transport
