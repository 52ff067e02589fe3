// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CStreamSocket: the connecting side of TCP on a plain non-blocking
// descriptor, for a thread that watches many of them in its own event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "net/address.h"
#include "net/descriptor.h"

namespace jrv {

// What a send or a receive came to.
constexpr long long SOCKET_WOULD_BLOCK = -1;
constexpr long long SOCKET_FAILED = -2;

class CStreamSocket {
public:
    CStreamSocket() = default;
    CStreamSocket(const CStreamSocket&) = delete;
    CStreamSocket& operator=(const CStreamSocket&) = delete;
    ~CStreamSocket() { Close(); }

    int Handle() const { return descriptor_.Get(); }
    bool IsOpen() const { return descriptor_.IsOpen(); }

    // Starts connecting: false when that failed at once. `connected` is set when
    // the connection stands already, else readiness to write tells the end.
    bool Connect(const NetAddress& address, bool& connected);
    // After readiness to write: the connection stands.
    bool Connected() const { return ConnectError() == 0; }
    // The same as the system's error number: 0 when it stands, else why it failed.
    int ConnectError() const;
    void SetNoDelay();
    // Bytes sent or received (0 received: the peer closed), or one of the above.
    long long Send(std::span<const uint8_t> bytes);
    long long Receive(std::span<uint8_t> into);
    // Which also ends its watch in an event loop.
    void Close();

private:
    CDescriptor descriptor_;
};

}  // namespace jrv
