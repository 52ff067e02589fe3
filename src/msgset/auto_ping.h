// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Auto-ping: while a connection is open, a ping whenever nothing was sent for
// an interval, so that a cloud with an idle limit keeps the device.
#pragma once

#include <chrono>
#include <thread>

namespace jrv {

class CTrafficWatch;
class IMessageLink;

// The keep-alive of the last connect request sent (the builders' default when
// none was), less 10 %.
std::chrono::milliseconds DefaultPingInterval(const CTrafficWatch& watch);

class CAutoPing {
public:
    CAutoPing(IMessageLink& link, CTrafficWatch& watch) : link_(link), watch_(watch) {}
    ~CAutoPing() { Stop(); }
    CAutoPing(const CAutoPing&) = delete;
    CAutoPing& operator=(const CAutoPing&) = delete;

    // A zero interval follows DefaultPingInterval, read again after every send.
    void Start(std::chrono::milliseconds interval);
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run(std::stop_token stop, std::chrono::milliseconds interval);

    IMessageLink& link_;
    CTrafficWatch& watch_;
    std::jthread thread_;
};

}  // namespace jrv
