// Inside CTCPSocket: one accepted connection, and the turns that list the
// connections whose answers wait to go.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/traffic_observer.h"
#include "net/descriptor.h"
#include "server/socket_types.h"

namespace jrv::transport {

using SteadyClock = std::chrono::steady_clock;

// The fields of the path of a packet come first, by cache line: at thousands
// of connections each line touched is a miss. The first is every path's, the
// second sending's, the third the address every notification carries.
struct alignas(64) Client : std::enable_shared_from_this<Client> {
    Client(CDescriptor s, std::string a, uint16_t p)
        : descriptor(s.Get()), address(std::move(a)), port(p), socket(std::move(s)) {}
    int descriptor;              // the socket's, read and written directly while not gone
    bool watched = false;        // in the loop's readiness set
    bool inTurn = false;         // already listed in the loop's open turn
    bool closing = false;        // closed by the owner: goes once what may go is out
    bool paused = false;         // the owner reads it no more for now
    bool gone = false;           // left the loop: a turn that still lists it passes it by
    bool silent = true;          // nothing received yet: its loop's silent list may name it
    uint32_t events = 0;         // and for these
    SocketHandle handle = NO_SOCKET;
    // Bytes sent and not yet written: up to releasedTotal they may go, the
    // rest wait for the end of their turn.
    uint64_t appendedTotal = 0;  // every byte ever taken, to tell turns apart
    uint64_t releasedTotal = 0;
    uint64_t writtenTotal = 0;   // handed to the socket, from the front of waiting

    std::vector<uint8_t> waiting;
    std::shared_ptr<std::vector<uint8_t>> writing;  // the write in flight, if any
    std::optional<SteadyClock::time_point> fullSince;  // waiting bytes found no room since
    size_t writingAt = 0;        // of which this much is written

    std::string address;
    uint16_t port;

    CDescriptor socket;
    SteadyClock::time_point closingSince;
    std::string localAddress;  // for a recording of the connection
    uint16_t localPort = 0;

    size_t WaitingBytes() const { return waiting.size() + (writing ? writing->size() : 0); }
};

// A pass asks for the lines of the clients a few places ahead before it
// touches them, so their misses overlap instead of coming one after another:
// the three of the client and the one before, where make_shared puts its count.
// The addresses are worked out as numbers: a prefetch reads nothing, and the
// line before is no part of the client.
constexpr int PREFETCH_AHEAD = 4;
inline void PrefetchClient(const void* client) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(client);
    for (const uintptr_t line : {at - 64, at, at + 64, at + 128}) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

inline TrafficEnds EndsOf(const Client& client) {
    return {client.localAddress, client.localPort, client.address, client.port, false};
}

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
