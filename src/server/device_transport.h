// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the server logic needs of its transport: an answer to one device, and
// the closing of one device. CTCPSocket is the transport in use; a double
// stands in where the logic runs without sockets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "server/socket_types.h"

namespace jrv {

// What SendTo gives when nothing was sent: the handle is not watched, or the send failed.
constexpr int SEND_NOT_WATCHED = -2;
constexpr int SEND_FAILED = -1;

class CDeviceTransport {
public:
    virtual ~CDeviceTransport() = default;
    // The number of bytes sent, or SEND_NOT_WATCHED or SEND_FAILED when nothing was.
    virtual int SendTo(SocketHandle socket, std::span<const uint8_t> bytes) = 0;
    // Closes the connection without a disconnect notification.
    virtual void CloseClient(SocketHandle socket) = 0;
    // Flow control: a paused connection is not read until resumed.
    virtual void PauseReading(SocketHandle socket) { (void)socket; }
    virtual void ResumeReading(SocketHandle socket) { (void)socket; }
    // The network threads, and the one the caller runs on (-1: none of them).
    virtual size_t LoopCount() const { return 1; }
    virtual int CurrentLoop() const { return -1; }
    // Runs task on that network thread, from any thread; false (task dropped)
    // when there is no such thread or it is stopping.
    virtual bool PostTo(size_t loop, std::function<void()> task) {
        (void)loop;
        (void)task;
        return false;
    }
    // Runs task after delay where the handlers of that network thread run;
    // false (task dropped) when there is no such thread or it is stopping.
    virtual bool PostAfter(size_t loop, std::chrono::milliseconds delay, std::function<void()> task) {
        (void)loop;
        (void)delay;
        (void)task;
        return false;
    }
};

}  // namespace jrv
