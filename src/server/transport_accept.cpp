// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Accepting, on the first loop: the connections are handed out to the loops
// in turn; those beyond the device limit or the open-file limit are refused.
#include <fcntl.h>
#include <unistd.h>

#include "net/listener.h"
#include "server/transport_session.h"

namespace jrv::transport {

namespace {

std::atomic<SocketHandle> nextHandle{1};

}  // namespace

// The listener sits in the first loop's readiness set, watched while accepting.
void Session::WatchAcceptor(bool watching) {
    loops[0]->events.Poller().Change(acceptor.Get(), ACCEPT_TAG, watching ? NET_READABLE : 0U);
}

void Session::AcceptReady() {
    for (int i = 0; i < ACCEPT_SHARE && running; ++i) {
        Loop& target = *loops[nextLoop];
        CDescriptor peer;
        const int error = AcceptConnection(acceptor.Get(), peer);
        if (IsWouldBlock(error)) return;
        nextLoop = (nextLoop + 1) % loops.size();
        if (!OnAccept(target, error, std::move(peer))) return;
    }
}

// False when accepting rests for a while.
bool Session::OnAccept(Loop& target, int error, CDescriptor peer) {
    if (!running) return false;
    if (IsPassingAcceptError(error)) return true;
    if (error == 0) return Admit(target, std::move(peer));
    if ((error == EMFILE || error == ENFILE) && TakeAtDescriptorLimit(target)) return true;
    WatchAcceptor(false);
    loops[0]->events.AddTimer(SteadyClock::now() + ACCEPT_RETRY, [this] {
        if (running) WatchAcceptor(true);
    });
    return false;
}

bool Session::Admit(Loop& target, CDescriptor peer) {
    Endpoint remote;
    if (!PeerEndpoint(peer.Get(), remote)) return true;
    const auto since = SteadyClock::now();
    if (clientCount.load() >= maxClients && !EvictSilent()) {
        peer.Close();  // beyond the limit: closed at once, and counted
        CountRefusal(remote.address, remote.port, false);
        return true;
    }
    ++clientCount;
    SetNoDelay(peer.Get());
    // The client is made on its own loop (Adopt), in that thread's memory.
    auto arrival = std::make_shared<Arrival>(std::move(peer), std::move(remote.address), remote.port, since);
    const SocketHandle handle = nextHandle++;
    target.events.Post([this, &target, handle, arrival = std::move(arrival)] { Adopt(target, handle, *arrival); });
    return true;
}

// At the open-file limit the pending connection would wait unseen in the
// backlog: the spare descriptor makes room to take it. It is kept when the
// connection silent longest gives up its descriptor, else closed at once.
// True when it was kept. (A failed accept here says nothing is pending: the
// limit is met before the backlog is looked at.)
bool Session::TakeAtDescriptorLimit(Loop& target) {
    if (!spareDescriptor.IsOpen()) return false;
    spareDescriptor.Close();
    CDescriptor taken;
    Endpoint peer;
    const int error = AcceptConnection(acceptor.Get(), taken, &peer);
    const bool kept = error == 0 && EvictSilent();
    if (!kept) taken.Close();
    spareDescriptor.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (kept) return Admit(target, std::move(taken));
    if (error == 0) CountRefusal(peer.address, peer.port, true);
    return false;
}

void Session::CountRefusal(std::string address, uint32_t port, bool descriptors) {
    ++refusals.refused;
    refusals.address = std::move(address);
    refusals.port = port;
    refusals.descriptors = descriptors;
    refusals.limit = maxClients;
    if (reportArmed) return;
    const auto now = SteadyClock::now();
    if (now - lastReport >= REFUSAL_REPORT_PERIOD) {
        ReportRefusals();
        return;
    }
    reportArmed = true;
    loops[0]->events.AddTimer(lastReport + REFUSAL_REPORT_PERIOD, [this] {
        reportArmed = false;
        if (running && refusals.refused > 0) ReportRefusals();
    });
}

void Session::ReportRefusals() {
    lastReport = SteadyClock::now();
    const RefusalReport report = refusals;
    refusals.refused = 0;
    auto call = [&] { owner->OnConnectionsRefused(report); };
    Notify(call);
    EndTurnSoon(*loops[0]);
}

// On the connection's loop: announced, then read.
void Session::Adopt(Loop& loop, SocketHandle handle, Arrival& arrival) {
    if (!running) return;
    auto client = std::make_shared<Client>(std::move(arrival.socket), std::move(arrival.address), arrival.port);
    client->handle = handle;
    const ClientEvent event = EventOf(*client, CLIENT_CONNECTED, loop.index);
    {
        std::lock_guard guard(loop.lock);
        Tell([&](CTrafficObserver& observer) { observer.OnOpened(handle, EndsOf(*client)); });
        loop.clients.Put(handle, client);  // which holds the address the event shows
        KeepSilent(loop, handle, arrival.since);
    }
    auto call = [&] { owner->OnClientEvent(event); };
    if (!Notify(call)) return;
    EndTurnSoon(loop);
    std::lock_guard guard(loop.lock);
    if (const auto* found = loop.clients.Find(handle)) Watch(loop, **found);
}

}  // namespace jrv::transport
