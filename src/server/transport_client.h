// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Inside CTCPSocket: one accepted connection, and the turns that list the
// connections whose answers wait to go.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/traffic_observer.h"
#include "net/address.h"
#include "net/descriptor.h"
#include "server/socket_types.h"

namespace jrv::transport {

using SteadyClock = std::chrono::steady_clock;

// The write in flight: what found no room in the socket, and since when.
// Only a connection whose peer reads slower than it is sent to has one.
struct Flight {
    std::vector<uint8_t> bytes;
    size_t at = 0;  // of which this much is written
    SteadyClock::time_point fullSince;
};

// Thousands of connections sit idle, so a client holds only what every one
// needs; a write that found no room is a Flight of its own. It is made on its
// loop's thread, so it shares no cache line with another loop's clients, and
// is not padded to lines. The fields of the path of a packet come first, in
// the order it touches them: every read's and send's, the bytes waiting (a
// string for its inline room: the answers of a small packet need no
// allocation), then the address every notification shows.
struct Client : std::enable_shared_from_this<Client> {
    Client(CDescriptor s, std::string a, uint16_t p) : port(p), socket(std::move(s)), address(std::move(a)) {}
    bool watched = false;        // in the loop's readiness set
    bool inTurn = false;         // already listed in the loop's open turn
    bool closing = false;        // closed by the owner: goes once what may go is out
    bool paused = false;         // the owner reads it no more for now
    bool gone = false;           // left the loop: a turn that still lists it passes it by
    bool silent = true;          // nothing received yet: its loop's silent list may name it
    uint16_t port;
    uint32_t events = 0;         // watched for these
    CDescriptor socket;          // read and written directly while not gone
    SocketHandle handle = NO_SOCKET;
    // Bytes sent and not yet written: up to releasedTotal they may go, the
    // rest wait for the end of their turn.
    uint64_t appendedTotal = 0;  // every byte ever taken, to tell turns apart
    uint64_t releasedTotal = 0;
    uint64_t writtenTotal = 0;   // handed to the socket, from the front of waiting

    std::string waiting;
    std::unique_ptr<Flight> writing;  // the write in flight, if any
    std::string address;

    size_t WaitingBytes() const { return waiting.size() + (writing ? writing->bytes.size() : 0); }
};

// A pass asks for the lines of the clients a few places ahead before it
// touches them, so their misses overlap instead of coming one after another:
// from the count make_shared puts just before the client to the client's end.
// The addresses are worked out as numbers: a prefetch reads nothing, and a
// line past the client may belong to another allocation.
constexpr int PREFETCH_AHEAD = 4;
constexpr uintptr_t CLIENT_COUNT_BYTES = 16;
constexpr uintptr_t CACHE_LINE = 64;
inline void PrefetchClient(const void* client) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(client) - CLIENT_COUNT_BYTES;
    const uintptr_t last = reinterpret_cast<uintptr_t>(client) + sizeof(Client) - 1;
    for (uintptr_t line = first & ~(CACHE_LINE - 1); line <= last; line += CACHE_LINE) {
        __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
}

// Both ends, for a recording: the local one is asked of the socket, as few
// connections are ever recorded.
inline TrafficEnds EndsOf(const Client& client) {
    Endpoint here;
    LocalEndpoint(client.socket.Get(), here);
    return {std::move(here.address), here.port, client.address, client.port, false};
}

// The owner's notice of a change to the connection on loop `loop`; its
// address is the client's own, so the client must outlive the notice.
inline ClientEvent EventOf(const Client& client, char kind, size_t loop) {
    ClientEvent event;
    event.kind = kind;
    event.socket = client.handle;
    event.address = client.address;
    event.port = client.port;
    event.loop = loop;
    return event;
}

// A client closed by the owner, whose bytes may still go, and since when.
struct ClosingClient {
    std::shared_ptr<Client> client;
    SteadyClock::time_point since;
};

// A turn lists its clients themselves: its end and its release look none up.
struct TurnEnd {
    SocketHandle handle = NO_SOCKET;
    std::shared_ptr<Client> client;
    uint64_t end = 0;  // the client's appendedTotal at the turn's end
};

struct TurnRecord {
    uint64_t number = 0;
    std::vector<TurnEnd> ends;
    bool released = false;
};

}  // namespace jrv::transport
