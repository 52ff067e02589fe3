// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Making room at the limit: a connection that has sent nothing (not even its
// connect request) for longer than the silent grace gives its place to a new
// one, so silent sockets cannot hold every slot until the idle limit. Each
// loop keeps its silent connections in accept order; an accept at the limit
// looks at the front of each list only.
#include "server/transport_session.h"

namespace jrv::transport {

namespace {

// Entries beyond this many per open client are pruned, so the list stays
// bounded by the connections however many speak.
constexpr size_t SILENT_PRUNE_FACTOR = 2;
constexpr size_t SILENT_PRUNE_SLACK = 16;

}  // namespace

// Under the loop's lock, at adoption. The entries in front of the list whose
// connections spoke or left go first: most connections speak at once, and
// their entries would otherwise stay as long as they do.
void Session::KeepSilent(Loop& loop, SocketHandle handle, SteadyClock::time_point since) {
    OldestSilent(loop);
    loop.silent.push_back({handle, since});
    if (loop.silent.size() <= SILENT_PRUNE_FACTOR * loop.clients.Size() + SILENT_PRUNE_SLACK) return;
    std::erase_if(loop.silent, [&](const SilentEntry& entry) {
        const auto* found = loop.clients.Find(entry.handle);
        return found == nullptr || !(*found)->silent;
    });
}

// Under the loop's lock: its oldest connection still silent, if any; the
// entries of those that spoke or left meanwhile go on the way.
const SilentEntry* Session::OldestSilent(Loop& loop) {
    while (!loop.silent.empty()) {
        const SilentEntry& front = loop.silent.front();
        const auto* found = loop.clients.Find(front.handle);
        if (found != nullptr && (*found)->silent) return &front;
        loop.silent.pop_front();
    }
    return nullptr;
}

// On the first loop, at the limit: true when the connection silent longest,
// for more than the grace, was closed to make room. Its loop announces it.
bool Session::EvictSilent() {
    Loop* chosen = nullptr;
    SteadyClock::time_point oldest = SteadyClock::now() - silentGrace;
    for (auto& loop : loops) {
        std::lock_guard guard(loop->lock);
        const SilentEntry* front = OldestSilent(*loop);
        if (front != nullptr && front->since < oldest) {
            chosen = loop.get();
            oldest = front->since;
        }
    }
    if (chosen == nullptr) return false;
    ClientEvent event;
    std::shared_ptr<Client> evicted;  // holds the address the event shows
    {
        std::lock_guard guard(chosen->lock);
        const SilentEntry* front = OldestSilent(*chosen);
        if (front == nullptr || front->since != oldest) return false;  // it spoke meanwhile: refused this once
        evicted = *chosen->clients.Find(front->handle);
        event = EventOf(*evicted, CLIENT_EVICTED, chosen->index);
        chosen->silent.pop_front();
        Drop(*chosen, event.socket);
    }
    chosen->events.Post([this, chosen, event, evicted = std::move(evicted)] {
        auto call = [&] { owner->OnClientEvent(event); };
        if (Notify(call)) EndTurnSoon(*chosen);
    });
    return true;
}

}  // namespace jrv::transport
