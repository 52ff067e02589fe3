// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One try at opening the client's connection: resolve, walk the addresses in
// order, give up after a time-out. Internal to the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/event_loop.h"
#include "net/stream_socket.h"

namespace jrv {

// Posts to a loop for a thread that may outlive the loop's user: once Close
// has returned, nothing more reaches the loop.
class CLoopLink {
public:
    explicit CLoopLink(CEventLoop& loop) : loop_(&loop) {}
    void Post(std::function<void()> task);
    void Close();

private:
    std::mutex lock_;
    CEventLoop* loop_;
};

class ConnectAttempt : public std::enable_shared_from_this<ConnectAttempt> {
public:
    // The connected socket, still watched under the attempt's tag (for
    // writing), or null when the attempt failed, was cancelled or ran out of
    // time. Called once, on the loop's thread: from OnReady, a task or a timer
    // of the attempt, or from Cancel; never from within Start.
    using DoneHandler = std::function<void(std::unique_ptr<CStreamSocket>)>;

    // Resolves host with port as plain decimal service text (any address
    // family, stream socket, TCP) on a thread of its own, since the lookup
    // blocks. A port outside 0..65535 fails: the lookup would quietly take it
    // modulo 65536. The loop's pass gives OnReady the readiness of `tag`
    // (never WAKE_TAG).
    static std::shared_ptr<ConnectAttempt> Start(CEventLoop& loop, uint64_t tag, const std::string& host, int port,
                                                 std::chrono::milliseconds timeout, DoneHandler done);
    // Skips resolution and tries the given addresses in order.
    static std::shared_ptr<ConnectAttempt> Start(CEventLoop& loop, uint64_t tag, std::vector<NetAddress> addresses,
                                                 std::chrono::milliseconds timeout, DoneHandler done);

    ConnectAttempt(CEventLoop& loop, uint64_t tag, DoneHandler done);
    ~ConnectAttempt();
    ConnectAttempt(const ConnectAttempt&) = delete;
    ConnectAttempt& operator=(const ConnectAttempt&) = delete;

    uint64_t Tag() const { return tag_; }
    // The loop's thread: the socket being connected is ready.
    void OnReady();
    // Gives up now (done is called with nothing before Cancel returns) unless
    // the attempt is over already. Only on the loop's thread.
    void Cancel();

    // Why the attempt failed, for a person: the lookup's or the last
    // address's error, or the time-out. Empty while it has not failed.
    const std::string& FailureText() const { return failure_; }

private:
    void StartTimer(std::chrono::milliseconds timeout);
    void Resolve(const std::string& host, int port);
    void OnResolved(bool found, std::vector<NetAddress> addresses, const std::string& message, bool unknownHost);
    void TryNextAddress();
    void Finish(bool connected);
    void Fail(std::string reason);

    CEventLoop& loop_;
    const uint64_t tag_;
    std::shared_ptr<CLoopLink> link_;  // for the lookup's thread
    std::unique_ptr<CStreamSocket> socket_;
    std::vector<NetAddress> addresses_;
    size_t nextAddress_ = 0;
    DoneHandler done_;
    std::string failure_;
    std::string lastConnectError_;
    std::chrono::milliseconds timeout_{};
    bool finished_ = false;
};

}  // namespace jrv
