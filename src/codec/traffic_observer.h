// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a transport tells whoever records its connections: each connection's
// opening with both ends, the bytes as they are received and sent, and its
// end. Calls come from the transport's network threads while it holds its own
// locks, so an observer only takes note and returns at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace jrv {

struct TrafficEnds {
    std::string localAddress;
    uint16_t localPort = 0;
    std::string peerAddress;
    uint16_t peerPort = 0;
    bool localConnected = false;  // this side made the connection (a client)
};

enum class TrafficClose : uint8_t {
    LOCAL,  // this side closed it
    PEER,   // the peer closed it (end of stream)
    RESET,  // it broke (reset or error)
};

class CTrafficObserver {
public:
    virtual ~CTrafficObserver() = default;
    virtual void OnOpened(uint64_t connection, const TrafficEnds& ends) = 0;
    virtual void OnReceived(uint64_t connection, std::span<const uint8_t> bytes) = 0;
    virtual void OnSent(uint64_t connection, std::span<const uint8_t> bytes) = 0;
    virtual void OnClosed(uint64_t connection, TrafficClose how) = 0;
};

// The observer of a transport, set and taken from any thread.
class CTrafficTap {
public:
    void Set(std::shared_ptr<CTrafficObserver> observer) {
        std::lock_guard guard(lock_);
        observer_ = std::move(observer);
    }
    std::shared_ptr<CTrafficObserver> Get() const {
        std::lock_guard guard(lock_);
        return observer_;
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<CTrafficObserver> observer_;
};

}  // namespace jrv
