// What CTCPSocket hands its owner: the record of each notification and the
// owner's two handlers. Kept apart from tcp_socket.h so that the server logic
// and its tests need no networking headers.
#pragma once

#include <cstdint>
#include <string>

namespace jrv {

// Names one accepted connection. Handles are never reused within a process,
// so a stale handle can never reach a newer connection.
using SocketHandle = uint64_t;
constexpr SocketHandle NO_SOCKET = 0;

constexpr char CLIENT_EVENT_TAG = 'S';
constexpr char CLIENT_CONNECTED = 'C';
constexpr char CLIENT_DISCONNECTED = 'D';

struct ClientEvent {
    char tag = CLIENT_EVENT_TAG;
    char kind = 0;  // CLIENT_CONNECTED or CLIENT_DISCONNECTED; 0 on a data notification
    SocketHandle socket = NO_SOCKET;
    std::string address;  // peer address as text (dotted decimal for IPv4)
    uint32_t port = 0;    // peer port, host byte order
    const uint8_t* data = nullptr;  // data notification only; valid during the handler
};

// The owner of a CTCPSocket. Each notification is synchronous: the network
// thread waits until the handler has returned.
class CClientEventHandler {
public:
    virtual ~CClientEventHandler() = default;
    virtual void OnClientEvent(const ClientEvent& event) = 0;
    // count is 1 to RECEIVE_CHUNK; event.data points at the bytes.
    virtual void OnClientData(const ClientEvent& event, int count) = 0;
};

}  // namespace jrv
