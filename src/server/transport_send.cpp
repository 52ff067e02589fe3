// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Sending: what the owner sends during a turn of a loop waits for the turn's
// end and the owner's release, then goes out in one write per connection.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "net/listener.h"
#include "server/transport_session.h"

namespace jrv::transport {

// Under the loop's lock: the bytes wait for the end of the open turn.
int Session::Take(Loop& loop, Client& client, SocketHandle handle, std::span<const uint8_t> bytes) {
    if (client.WaitingBytes() + bytes.size() > maxQueuedSend) {
        lastError->store(static_cast<int>(std::errc::no_buffer_space));
        return SEND_FAILED;
    }
    client.waiting.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    client.appendedTotal += bytes.size();
    if (!client.inTurn) {
        client.inTurn = true;
        loop.openTurn.emplace_back(handle, client.shared_from_this());
    }
    EndTurnSoonLocked(loop);
    return static_cast<int>(bytes.size());
}

void Session::EndTurnSoon(Loop& loop) {
    std::lock_guard guard(loop.lock);
    EndTurnSoonLocked(loop);
}

// The end of the turn runs after the handlers already due in this pass of
// the loop, so a busy loop ends one turn for many packets.
void Session::EndTurnSoonLocked(Loop& loop) {
    if (loop.endPosted) return;
    loop.endPosted = true;
    if (loop.polling) return;  // the pass ends the turn itself
    loop.events.Post([this, &loop] { EndTurn(loop); });
}

void Session::EndTurn(Loop& loop) {
    if (!running) return;
    TurnRecord* turn = nullptr;
    {
        std::lock_guard guard(loop.lock);
        loop.endPosted = false;
        TurnRecord record;
        record.number = ++loop.turnNumber;
        for (auto& [handle, client] : loop.openTurn) {
            if (client->gone) continue;
            client->inTurn = false;
            const uint64_t end = client->appendedTotal;
            record.ends.push_back({handle, std::move(client), end});
        }
        loop.openTurn.clear();
        loop.ended.push_back(std::move(record));
        turn = &loop.ended.back();
    }
    const uint64_t number = turn->number;
    // Weak: a release that comes after the stop finds nothing, and
    // holds nothing up. One that comes at once, on this very loop (the
    // log was written in passing), needs no trip through the queue.
    std::weak_ptr<Session> session = weak_from_this();
    std::weak_ptr<Loop*> alive = loop.alive;
    TurnRelease release = [session, alive, number] {
        const std::shared_ptr<Session> self = session.lock();
        const std::shared_ptr<Loop*> found = alive.lock();
        if (!self || !found) return;
        Loop& target = **found;
        if (target.events.IsCurrent() && target.inTurnEnd) {
            target.releasedAtOnce = true;
            return;
        }
        target.events.Post([raw = self.get(), &target, number] { raw->Released(target, number); });
    };
    loop.inTurnEnd = true;
    loop.releasedAtOnce = false;
    owner->OnTurnEnd(loop.index, std::move(release));
    loop.inTurnEnd = false;
    if (loop.releasedAtOnce) Released(loop, number);
}

// On the loop: turn `number` may go; turns go in their order.
void Session::Released(Loop& loop, uint64_t number) {
    if (!running) return;
    std::lock_guard guard(loop.lock);
    for (TurnRecord& turn : loop.ended) {
        if (turn.number == number) turn.released = true;
    }
    std::vector<TurnEnd> touched;
    while (!loop.ended.empty() && loop.ended.front().released) {
        std::vector<TurnEnd>& ends = loop.ended.front().ends;
        for (size_t i = 0; i < ends.size(); ++i) {
            if (i + PREFETCH_AHEAD < ends.size()) PrefetchClient(ends[i + PREFETCH_AHEAD].client.get());
            TurnEnd& end = ends[i];
            if (end.client->gone) continue;
            end.client->releasedTotal = std::max(end.client->releasedTotal, end.end);
            touched.push_back(std::move(end));
        }
        loop.ended.pop_front();
    }
    for (size_t i = 0; i < touched.size(); ++i) {
        if (i + PREFETCH_AHEAD < touched.size()) PrefetchClient(touched[i + PREFETCH_AHEAD].client.get());
        Write(loop, touched[i].handle, *touched[i].client);
    }
}

// Under the loop's lock: the open (not closing) client of the handle, if any.
Client* Session::FindOpen(Loop& loop, SocketHandle handle) {
    if (loop.recent != nullptr && loop.recent->handle == handle && !loop.recent->gone && !loop.recent->closing) {
        return loop.recent;
    }
    const auto* found = loop.clients.Find(handle);
    return found != nullptr ? found->get() : nullptr;
}

// Under the loop's lock: writes what may go now, in one call; the rest
// follows as room comes.
void Session::Write(Loop& loop, SocketHandle handle, Client& written) {
    Client* client = &written;
    if (client->gone || client->writing) return;
    const size_t ready = static_cast<size_t>(client->releasedTotal - client->writtenTotal);
    if (ready == 0) {
        FinishClosing(loop, handle, *client);
        return;
    }
    const ssize_t result = ::send(client->socket.Get(), client->waiting.data(), ready, MSG_NOSIGNAL);
    if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // A broken connection is reported by its next receive; what waits goes.
        client->writtenTotal = client->releasedTotal = client->appendedTotal;
        client->waiting.clear();
        FinishClosing(loop, handle, *client);
        return;
    }
    const size_t sent = result > 0 ? static_cast<size_t>(result) : 0;
    const auto* waiting = reinterpret_cast<const uint8_t*>(client->waiting.data());
    if (sent > 0) {
        const std::span<const uint8_t> bytes(waiting, sent);
        Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, bytes); });
    }
    client->writtenTotal += sent;
    if (sent == ready) {
        client->waiting.erase(0, sent);
        FinishClosing(loop, handle, *client);
        return;
    }
    ArmStallCheck();
    // The rest of what may go becomes the write in flight.
    auto flight = std::make_unique<Flight>();
    flight->bytes.assign(waiting + sent, waiting + ready);
    flight->fullSince = SteadyClock::now();
    client->waiting.erase(0, ready);
    client->writing = std::move(flight);
    Watch(loop, *client);
}

// The write in flight goes on as room comes; it ends once all of it is
// written or the connection broke. An interrupted write is tried again at
// the next readiness, as one that found no room.
void Session::Writable(Loop& loop, Client& ready) {
    std::lock_guard guard(loop.lock);
    Client* client = &ready;
    const SocketHandle handle = client->handle;
    if (client->gone || !client->writing) return;
    Flight& flight = *client->writing;
    const std::vector<uint8_t>& bytes = flight.bytes;
    const ssize_t result = ::send(client->socket.Get(), bytes.data() + flight.at, bytes.size() - flight.at, MSG_NOSIGNAL);
    const bool failed = result < 0;
    if (failed && (IsWouldBlock(errno) || errno == EINTR)) return;
    if (!failed) flight.at += static_cast<size_t>(result);
    if (!failed && flight.at < bytes.size()) return;
    const size_t count = flight.at;
    if (count > 0) {
        const std::span<const uint8_t> sent(bytes.data(), count);
        Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, sent); });
    }
    client->writtenTotal += count;
    client->writing.reset();
    if (failed) {
        client->writtenTotal = client->releasedTotal = client->appendedTotal;
        client->waiting.clear();
    }
    Watch(loop, *client);
    Write(loop, handle, *client);
}

// Under the loop's lock: a closed client goes once nothing may go any more.
void Session::FinishClosing(Loop& loop, SocketHandle handle, Client& client) {
    if (!client.closing || client.writing || client.releasedTotal > client.writtenTotal) return;
    if (client.releasedTotal < client.appendedTotal) return;  // its last turn is not released yet
    Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, TrafficClose::LOCAL); });
    ShutdownBoth(client.socket.Get());
    client.socket.Close();
    client.gone = true;
    const auto found = loop.closing.find(handle);
    if (found == loop.closing.end()) return;
    loop.retired.push_back(std::move(found->second.client));
    loop.closing.erase(found);
}

}  // namespace jrv::transport
