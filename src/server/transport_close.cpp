// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Closing: by the owner (once what may go is out), for a stalled send, and
// every connection at the stop.
#include <sys/resource.h>

#include "net/listener.h"
#include "server/transport_session.h"

namespace jrv::transport {

constinit thread_local ThreadPlace currentPlace;

size_t DescriptorLimit(size_t loops) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const size_t reserved = RESERVED_DESCRIPTORS + DESCRIPTORS_PER_LOOP * loops;
    return limit.rlim_cur > reserved ? static_cast<size_t>(limit.rlim_cur - reserved) : 1;
}

Session::Session(size_t threads) {
    for (size_t i = 0; i < threads; ++i) loops.push_back(std::make_unique<Loop>(*this, i));
}

// Once a second, while some connection has bytes that find no room: one
// that stays full for SEND_STALL_LIMIT is closed (it reads nothing), and a
// closed one that still waits is let go.
void Session::ArmStallCheck() {
    bool expected = false;
    if (!stallArmed.compare_exchange_strong(expected, true)) return;
    const auto wait = std::min<std::chrono::milliseconds>(std::chrono::seconds(1), sendStallLimit);
    loops[0]->events.AddTimer(SteadyClock::now() + wait, [this] {
        stallArmed = false;
        if (!running) return;
        for (auto& each : loops) each->events.Post([this, raw = each.get()] { CheckStalls(*raw); });
    });
}

void Session::CheckStalls(Loop& loop) {
    if (!running) return;
    const auto now = SteadyClock::now();
    std::vector<ClientEvent> stalled;
    std::vector<std::shared_ptr<Client>> shown;  // hold the addresses the events show
    bool again = false;
    {
        std::lock_guard guard(loop.lock);
        for (auto entry = loop.closing.begin(); entry != loop.closing.end();) {
            Client& client = *entry->second.client;
            if (now - entry->second.since >= sendStallLimit) {
                Tell([&](CTrafficObserver& observer) { observer.OnClosed(entry->first, TrafficClose::LOCAL); });
                client.socket.Close();
                client.gone = true;
                loop.retired.push_back(std::move(entry->second.client));
                entry = loop.closing.erase(entry);
            } else {
                again = true;
                ++entry;
            }
        }
        loop.clients.ForEach([&](SocketHandle, const std::shared_ptr<Client>& client) {
            if (!client->writing || now - client->writing->fullSince < sendStallLimit) {
                again = again || client->writing != nullptr;
                return;
            }
            stalled.push_back(EventOf(*client, CLIENT_STALLED, loop.index));
            shown.push_back(client);
        });
        for (const ClientEvent& event : stalled) Drop(loop, event.socket);
    }
    for (const ClientEvent& event : stalled) {
        auto call = [&] { owner->OnClientEvent(event); };
        if (!Notify(call)) return;
    }
    if (!stalled.empty()) EndTurnSoon(loop);
    if (again) ArmStallCheck();
}

// Under the loop's lock: a client the transport closes itself leaves at once;
// the pass that may still list it finds it gone.
void Session::Drop(Loop& loop, SocketHandle handle) {
    std::shared_ptr<Client>* found = loop.clients.Find(handle);
    if (found == nullptr) return;
    std::shared_ptr<Client> client = std::move(*found);
    loop.clients.Erase(handle);
    Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, TrafficClose::LOCAL); });
    Unwatch(loop, *client);
    client->socket.Close();
    client->gone = true;
    loop.retired.push_back(std::move(client));
    --clientCount;
}

void Session::Close(Loop& loop, SocketHandle handle) {
    std::lock_guard guard(loop.lock);
    std::shared_ptr<Client>* found = loop.clients.Find(handle);
    if (found == nullptr) return;
    std::shared_ptr<Client> client = std::move(*found);
    loop.clients.Erase(handle);
    --clientCount;
    Unwatch(loop, *client);
    ShutdownReceiving(client->socket.Get());
    client->closing = true;
    Client& kept = *client;
    loop.closing.emplace(handle, ClosingClient{std::move(client), SteadyClock::now()});
    if (kept.appendedTotal == kept.writtenTotal && !kept.writing) {
        FinishClosing(loop, handle, kept);
    } else {
        if (kept.writing) Watch(loop, kept);  // its write in flight still needs room
        ArmStallCheck();  // let go within the limit whatever the log does
    }
}

// After the threads have ended, or while they stand still in a notification.
void Session::CloseAll() {
    acceptor.Close();
    for (auto& loop : loops) {
        std::lock_guard guard(loop->lock);
        auto closeOne = [&](SocketHandle handle, std::shared_ptr<Client>& client) {
            Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, TrafficClose::LOCAL); });
            if (client->socket.IsOpen()) ShutdownReceiving(client->socket.Get());
            client->socket.Close();
            client->gone = true;
            loop->retired.push_back(std::move(client));  // a pass that stood still may yet look at it
        };
        loop->clients.ForEach(closeOne);
        for (auto& [handle, closing] : loop->closing) closeOne(handle, closing.client);
        loop->clients.Clear();
        loop->closing.clear();
        loop->silent.clear();
        loop->recent = nullptr;
        loop->alive.reset();
        loop->events.DropTasks();
    }
    clientCount = 0;
}

// The loop that holds the handle: the caller's own loop first (most calls
// come from its handlers), then each loop; there are few.
Loop* Session::LoopOf(SocketHandle handle, int preferred) {
    if (preferred >= 0 && static_cast<size_t>(preferred) < loops.size()) {
        Loop& own = *loops[static_cast<size_t>(preferred)];
        std::lock_guard guard(own.lock);
        if (own.clients.Find(handle) != nullptr) return &own;
    }
    for (auto& loop : loops) {
        std::lock_guard guard(loop->lock);
        if (loop->clients.Find(handle) != nullptr) return loop.get();
    }
    return nullptr;
}

}  // namespace jrv::transport
