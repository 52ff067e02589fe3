// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What CTCPSocket hands its owner: the record of each notification and the
// owner's two handlers. Kept apart from tcp_socket.h so that the server logic
// and its tests need no networking headers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace jrv {

// Names one accepted connection. Handles are never reused within a process,
// so a stale handle can never reach a newer connection.
using SocketHandle = uint64_t;
constexpr SocketHandle NO_SOCKET = 0;

constexpr char CLIENT_EVENT_TAG = 'S';
constexpr char CLIENT_CONNECTED = 'C';
constexpr char CLIENT_DISCONNECTED = 'D';
// Closed by the transport: what waited for the client found no room for SEND_STALL_LIMIT.
constexpr char CLIENT_STALLED = 'T';
// Closed by the transport at the device (or open-file) limit: it had sent
// nothing for longer than the silent grace, and a new connection took its place.
constexpr char CLIENT_EVICTED = 'E';

struct ClientEvent {
    char tag = CLIENT_EVENT_TAG;
    char kind = 0;  // CLIENT_CONNECTED, CLIENT_DISCONNECTED, CLIENT_STALLED or CLIENT_EVICTED; 0 on data
    SocketHandle socket = NO_SOCKET;
    // Peer address as text (dotted decimal for IPv4): the connection's own, valid during the handler.
    std::string_view address;
    uint32_t port = 0;    // peer port, host byte order
    const uint8_t* data = nullptr;  // data notification only; valid during the handler
    size_t loop = 0;                // the network thread that owns the connection
};

// Called once, from any thread, when the answers of one loop turn may go.
using TurnRelease = std::function<void()>;

// Connections closed at once because the device limit (or the open-file
// limit) was reached, reported at most once a second.
struct RefusalReport {
    size_t refused = 0;  // since the last report
    size_t limit = 0;    // the device limit in force
    std::string address;  // the last one refused
    uint32_t port = 0;
    bool descriptors = false;  // the last one met the open-file limit, not the device limit
};

// The owner of a CTCPSocket. Each notification is synchronous: the network
// thread waits until the handler has returned.
class CClientEventHandler {
public:
    virtual ~CClientEventHandler() = default;
    virtual void OnClientEvent(const ClientEvent& event) = 0;
    // count is 1 to RECEIVE_CHUNK; event.data points at the bytes.
    virtual void OnClientData(const ClientEvent& event, int count) = 0;
    // A turn of network thread `loop` ended: what was sent during it goes out
    // once release is called, so whatever the owner must record first (its
    // log) is recorded before the answers leave.
    virtual void OnTurnEnd(size_t loop, TurnRelease release) {
        (void)loop;
        release();
    }
    virtual void OnConnectionsRefused(const RefusalReport& report) { (void)report; }
    // Once a pass of network thread `loop`: work the owner left for later
    // (packets beyond a device's share); true while some is left.
    virtual bool HandleBacklog(size_t loop) {
        (void)loop;
        return false;
    }
};

}  // namespace jrv
