// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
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
#include "client/sent_packet.h"
#include "codec/frame_length.h"
#include "codec/shared_bytes.h"
#include "codec/traffic_observer.h"

namespace jrv {

// Results of ConnectIfNeeded.
constexpr int NEWLY_CONNECTED = 1;
constexpr int ALREADY_CONNECTED = 0;
constexpr int CONNECT_FAILED = -1;

inline constexpr std::string_view DEFAULT_CLOUD_HOST = "jrv.example.com";
constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{10000};

// How one send ended.
enum class SendOutcome {
    SENT,             // every byte went to the socket; packetSent was given
    NOTHING_TO_SEND,  // empty bytes: connected when needed, nothing sent
    CONNECT_FAILED,   // no connection could be made (or the attempt was given up)
    SEND_FAILED,      // the connection closed before every byte went; the rest is dropped
};

// Called once per send on the client's network thread, after the send's own
// notifications. It may start another send but must not wait for one.
using SendDone = std::function<void(SendOutcome outcome)>;

// What the client tells its owner. All are called on the client's own network
// thread, one at a time and in the order of the events, so an owner with a UI
// thread must carry them over. Handlers must return quickly and must not call
// SendPacket or ConnectIfNeeded, nor destroy the client (StartSend, Disconnect
// and CloseWithStatus are allowed). Empty members are skipped.
struct CloudClientEvents {
    std::function<void(std::string_view status)> statusChanged;
    // true after a new connection is made, false after every close.
    std::function<void(bool allowed)> disconnectAllowed;
    // Once every byte of a packet went to the socket: its bytes, the text given
    // with them and what the client read of them.
    std::function<void(const SentPacket& sent)> packetSent;
    // Every whole packet one receive took from the stream, in order (at least one).
    std::function<void(const ReceivedPackets& packets)> packetsReceived;
    // A packet announced a length above the limit; the connection closes next
    // (with STATUS_PACKET_TOO_LONG).
    std::function<void(uint64_t announcedLength, uint64_t maxPacket)> packetTooLong;
};

// Owns one network thread for its whole life, which does all the work; every
// operation may be called from any thread. Sends and connects run one at a time,
// in the order they were asked for, whichever threads asked. StartSend returns
// at once (a UI thread's way, since a connect can take up to the connect
// time-out); the other operations wait for the network thread, and only
// SendPacket and ConnectIfNeeded wait for the network.
class CCloudClient {
public:
    explicit CCloudClient(CloudClientEvents events);
    // Closes the connection without notifications, ends the sends still queued
    // (their done is told CONNECT_FAILED or SEND_FAILED) and the network thread.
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

    // NEWLY_CONNECTED, ALREADY_CONNECTED or CONNECT_FAILED, once the sends
    // before it are over; gives no notification.
    int ConnectIfNeeded();
    // Queues the packet: once the sends before it are over, the network thread
    // connects when needed (with its status texts), then sends every byte and
    // tells packetSent with hexText, which it never reads. Empty bytes connect
    // but send nothing. The bytes are held as shared, never copied.
    void StartSend(SharedBytes bytes, std::string hexText, SendDone done = {});
    // StartSend, waiting for its end: for a thread that may wait, never the
    // network thread (a notification handler) nor a UI thread.
    SendOutcome SendPacket(SharedBytes bytes, std::string hexText);
    // The user's disconnect; nothing happens when no connection is open.
    void Disconnect();
    // Gives up the connect attempt of the send under way (the send then ends
    // as a failed connect), also one about to begin; a cancel is used up by the
    // attempt it ends. ClearCancel, before the next send, forgets a cancel that
    // found nothing to give up.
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
