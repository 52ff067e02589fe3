// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CTCPSocket: the simulated server's transport. One listening TCP socket, the
// accepted connections and N network threads (one by default), each with its
// own event loop and its own share of the connections; the first one also
// accepts and hands the connections out in turn. It knows nothing of JRV:
// each receive is passed on exactly as the socket delivered it, in pieces of
// at most RECEIVE_CHUNK bytes.
//
// Threads. A network thread sleeps until a socket or a posted task needs it.
// Notifications are synchronous and run on the connection's network thread
// itself; the owner posts its own work (idle check, command push) with
// PostTo/PostAll, so one thread touches each connection's state.
// SendTo, CloseClient and Stop may be called from the owner's thread at any
// time, inside a handler or outside one.
//
// Sending. What SendTo takes during a turn of a loop goes out at the turn's
// end, each connection's bytes in one write, after the owner's OnTurnEnd has
// released them (the headless server writes the turn's log entries first).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "codec/traffic_observer.h"
#include "server/device_transport.h"
#include "server/socket_types.h"

namespace jrv {

constexpr int RECEIVE_CHUNK = 1024;
// The most one connection's read takes in one turn of its loop: a device that
// floods gets this share and no more before the others have had theirs.
constexpr size_t READ_SHARE = size_t{16} << 10;
// Bytes waiting to go to one connection; a packet that would go beyond is refused whole.
constexpr size_t MAX_QUEUED_SEND = size_t{256} << 10;  // four command pushes of the largest file
// A connection whose waiting bytes have found no room for this long is closed.
constexpr auto SEND_STALL_LIMIT = std::chrono::seconds(10);
// At the limit a new connection takes the place of the oldest one that has
// sent nothing yet, once that one has been silent for longer than this.
constexpr auto SILENT_GRACE = std::chrono::seconds(5);
constexpr size_t MAX_NETWORK_THREADS = 256;
constexpr int LISTEN_BACKLOG = 10;
// For a server that devices reach in fleets: they connect in bursts, and a
// short backlog makes most of them wait for a SYN retransmission.
constexpr int FLEET_LISTEN_BACKLOG = 1024;
constexpr size_t DEFAULT_MAX_CLIENTS = 4096;
// Descriptors kept free for everything else the process opens.
constexpr size_t RESERVED_DESCRIPTORS = 32;
// Descriptors each network thread keeps for itself: its readiness set and its wake-up.
constexpr size_t DESCRIPTORS_PER_LOOP = 2;

class CTCPSocket final : public CDeviceTransport {
public:
    CTCPSocket();
    // Stops the network thread and closes every socket.
    ~CTCPSocket() override;
    CTCPSocket(const CTCPSocket&) = delete;
    CTCPSocket& operator=(const CTCPSocket&) = delete;

    // 1 listening on any local IPv4 address (or on bindAddress), 0 failed
    // (LastError() may hold the reason). Port 0 lets the system choose.
    int Listen(int port, std::string_view bindAddress = {});
    // 1 thread started, 0 not (not listening, or already running).
    int StartThread(CClientEventHandler& owner);
    // 1 stopped, 0 nothing was running. Closes the listening socket and every
    // client without a disconnect notification. Leaves IsListening() set.
    int Stop();
    // Closes one client without a disconnect notification; an unknown handle
    // does nothing.
    void CloseClient(SocketHandle socket) override;
    // The number of bytes sent, SEND_NOT_WATCHED for a handle this socket does
    // not watch, SEND_FAILED when the send failed (LastError() holds why).
    // Never waits: bytes the socket buffer cannot take now go out as room
    // comes, from a queue of at most 256 KiB per client; a packet that finds
    // the queue full is refused whole.
    int SendTo(SocketHandle socket, std::span<const uint8_t> bytes) override;
    // On the connection's own network thread: it is not read until resumed.
    void PauseReading(SocketHandle socket) override;
    void ResumeReading(SocketHandle socket) override;

    bool IsListening() const;
    void ClearListening();  // the owner's step after Stop
    bool IsRunning() const;
    int LastError() const;
    int Port() const;       // the port given to the last successful Listen
    int LocalPort() const;  // the port actually bound (the chosen one for port 0); -1 when none
    std::string LocalAddress() const;
    size_t ClientCount() const;

    // At most this many clients are kept; a connection beyond the limit is
    // closed at once, never announced and never read, unless the oldest
    // connection that has sent nothing yet has been silent for longer than
    // the silent grace: that one is closed instead (CLIENT_EVICTED) and the
    // new one taken. The limit in force is also bounded by the process's
    // open-file limit (taken at Listen), which makes room the same way.
    void SetMaxClients(size_t maxClients);
    size_t MaxClients() const;
    // The silent grace (SILENT_GRACE unless set), from the next Listen.
    void SetSilentGrace(std::chrono::milliseconds grace);

    // Bytes that may wait for one client (MAX_QUEUED_SEND unless set), from the next Listen.
    void SetMaxQueuedSend(size_t bytes);
    // How long waiting bytes may find no room before their client is closed
    // (SEND_STALL_LIMIT unless set), from the next Listen.
    void SetSendStallLimit(std::chrono::milliseconds limit);

    // The backlog given to listen at the next Listen (LISTEN_BACKLOG unless set):
    // a server that takes whole fleets of devices at once wants a longer one.
    void SetListenBacklog(int backlog);

    // Network threads at the next Listen (1 unless set; at most MAX_NETWORK_THREADS).
    void SetThreadCount(size_t threads);
    size_t LoopCount() const override;
    // The index of the network thread the caller runs on, -1 for any other thread.
    int CurrentLoop() const override;

    // Every connection's bytes go to observer as well, from now on (the open
    // connections are announced to it first); an empty one ends that.
    void SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer);

    // Runs task on the first network thread; false (task dropped) when not
    // running. A task posted before a Stop may be dropped by it.
    bool Post(std::function<void()> task);
    // The same on the given network thread, and on every one.
    bool PostTo(size_t loop, std::function<void()> task) override;
    bool PostAll(const std::function<void()>& task);
    // On a timer of that network thread, run like a handler; a stop drops
    // what has not run.
    bool PostAfter(size_t loop, std::chrono::milliseconds delay, std::function<void()> task) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jrv
