// The debugger's connection to a cloud server: connect on the first send, send,
// receive and cut the stream into packets, and tell the owner what happened.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "client/received_packets.h"
#include "codec/frame_length.h"
#include "codec/traffic_observer.h"

namespace jrv {

// Results of ConnectIfNeeded.
constexpr int NEWLY_CONNECTED = 1;
constexpr int ALREADY_CONNECTED = 0;
constexpr int CONNECT_FAILED = -1;

inline constexpr std::string_view DEFAULT_CLOUD_HOST = "jrv.example.com";
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{10000};

// What the client tells its owner. All are called on the client's own network
// thread, one at a time and in the order of the events, so an owner with a UI
// thread must carry them over. Handlers must return quickly and must not call
// SendPacket or ConnectIfNeeded, nor destroy the client (Disconnect and
// CloseWithStatus are allowed). Empty members are skipped.
struct CloudClientEvents {
    std::function<void(std::string_view status)> statusChanged;
    // true after a new connection is made, false after every close.
    std::function<void(bool allowed)> disconnectAllowed;
    // The hexText given to SendPacket, once every byte went to the socket.
    std::function<void(const std::string& hexText, std::chrono::system_clock::time_point sentAt)> packetSent;
    // Every whole packet one receive took from the stream, in order (at least one).
    std::function<void(const ReceivedPackets& packets)> packetsReceived;
    // A packet announced a length above the limit; the connection closes next
    // (with STATUS_PACKET_TOO_LONG).
    std::function<void(uint64_t announcedLength, uint64_t maxPacket)> packetTooLong;
};

// Owns one network thread for its whole life; every operation may be called from
// any thread and blocks its caller until it is done. The UI thread should hand
// SendPacket to a worker, since a connect can take up to the connect time-out.
class CCloudClient {
public:
    explicit CCloudClient(CloudClientEvents events);
    // Closes the connection without notifications and ends the network thread.
    // No operation may be running on another thread by then.
    ~CCloudClient();
    CCloudClient(const CCloudClient&) = delete;
    CCloudClient& operator=(const CCloudClient&) = delete;

    // Used by the next connect; an open connection is left alone.
    void SetServer(std::string host, int port);
    std::string Host() const;
    int Port() const;
    // How long one connect (resolution and every address) may take.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    // Applies from the next connection on. The receive buffer stays within the
    // largest packet taken plus one receive's room.
    void SetMaxPacket(uint64_t maxPacket);

    // NEWLY_CONNECTED, ALREADY_CONNECTED or CONNECT_FAILED; gives no notification.
    int ConnectIfNeeded();
    // Connects when needed (with its status texts), then sends every byte. Returns
    // when the send is over; the outcome is told through the notifications. Empty
    // bytes connect but send nothing.
    void SendPacket(std::span<const uint8_t> bytes, const std::string& hexText);
    // The user's disconnect; nothing happens when no connection is open.
    void Disconnect();
    // Gives up the connect attempt of the send under way (the send then ends
    // as a failed connect), also one about to begin; ClearCancel, before the
    // next send, forgets a cancel that found nothing to give up.
    void CancelConnect();
    void ClearCancel();
    // Closes the open connection showing status; nothing at all when none is open.
    void CloseWithStatus(std::string_view status);

    bool IsConnected() const;
    // Why the last connect failed ("Connection refused", "host not found (...)",
    // "timed out after N ms"); empty after a connect that worked.
    std::string ConnectFailureText() const;

    // Every connection's bytes go to observer as well, from now on (an open
    // connection is announced to it first); an empty one ends that. Told on the
    // client's network thread.
    void SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jrv
