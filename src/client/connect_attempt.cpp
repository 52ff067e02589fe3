// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/connect_attempt.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include "net/resolve.h"

namespace jrv {

namespace {

// Opens a TCP connection without blocking the loop: a host is looked up on a detached thread,
// which posts its result back through a CLoopLink, and the addresses are then tried one at a time.
// The timer, a cancellation and the last address's error all reach Finish through Fail, and a
// connected socket reaches it directly. State is kept without a lock because only the loop's
// thread changes it once the attempt is running; finished_ turns late tasks and timers into
// no-ops.
std::string SystemText(int error) { return std::system_category().message(error); }

}  // namespace

void CLoopLink::Post(std::function<void()> task) {
    // The test and the post share one lock, so Close cannot return in between and let the loop go
    // while it is being posted to. After Close the task is dropped.
    std::lock_guard guard(lock_);
    if (loop_ != nullptr) loop_->Post(std::move(task));
}

void CLoopLink::Close() {
    std::lock_guard guard(lock_);
    loop_ = nullptr;
}

ConnectAttempt::ConnectAttempt(CEventLoop& loop, uint64_t tag, DoneHandler done)
    : loop_(loop), tag_(tag), link_(std::make_shared<CLoopLink>(loop)), done_(std::move(done)) {}

// The loop's tasks and timers hold the attempt weakly, so it ends with its
// owner's hold, on the loop's thread; a lookup still running is cut off here.
ConnectAttempt::~ConnectAttempt() { link_->Close(); }

std::shared_ptr<ConnectAttempt> ConnectAttempt::Start(CEventLoop& loop, uint64_t tag, const std::string& host, int port,
                                                      std::chrono::milliseconds timeout, DoneHandler done) {
    // A shared_ptr must own the attempt before StartTimer or Resolve runs: until then
    // weak_from_this is empty and their callbacks would do nothing.
    auto attempt = std::make_shared<ConnectAttempt>(loop, tag, std::move(done));
    attempt->StartTimer(timeout);
    attempt->Resolve(host, port);
    return attempt;
}

std::shared_ptr<ConnectAttempt> ConnectAttempt::Start(CEventLoop& loop, uint64_t tag, std::vector<NetAddress> addresses,
                                                      std::chrono::milliseconds timeout, DoneHandler done) {
    auto attempt = std::make_shared<ConnectAttempt>(loop, tag, std::move(done));
    attempt->addresses_ = std::move(addresses);
    attempt->StartTimer(timeout);
    // Posted, not called: Connect may settle at once, and done would then run before the caller
    // has the returned pointer. A Cancel may also come first, hence the finished_ test.
    loop.Post([weak = std::weak_ptr(attempt)] {
        if (const auto self = weak.lock(); self && !self->finished_) self->TryNextAddress();
    });
    return attempt;
}

void ConnectAttempt::Cancel() { Fail("cancelled"); }

void ConnectAttempt::Fail(std::string reason) {
    if (finished_) return;
    // Set before Finish, so the handler can already read FailureText. The first reason stays: a
    // time-out after a cancel leaves "cancelled".
    failure_ = std::move(reason);
    Finish(false);
}

void ConnectAttempt::StartTimer(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    loop_.AddTimer(CEventLoop::Clock::now() + timeout, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->Fail("timed out after " + std::to_string(self->timeout_.count()) + " ms");
    });
}

void ConnectAttempt::Resolve(const std::string& host, int port) {
    if (port < 0 || port > 65535) {
        loop_.Post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->Fail("port out of range");
        });
        return;
    }
    // Captures copies and the link, never this, as the thread may outlive the attempt. The weak
    // pointer is locked only inside the posted task, so the lookup's thread never holds the
    // attempt.
    auto lookup = [link = link_, weak = weak_from_this(), host, port] {
        std::vector<NetAddress> addresses;
        std::string message;
        bool unknownHost = false;
        const bool found = ResolveTcpAll(host, port, addresses, message, unknownHost);
        link->Post([weak, found, addresses = std::move(addresses), message = std::move(message), unknownHost]() mutable {
            if (const auto self = weak.lock()) self->OnResolved(found, std::move(addresses), message, unknownHost);
        });
    };
    try {
        std::thread(std::move(lookup)).detach();
    } catch (const std::system_error& error) {
        loop_.Post([weak = weak_from_this(), text = std::string(error.what())] {
            if (const auto self = weak.lock()) self->Fail("cannot resolve the host: " + text);
        });
    }
}

void ConnectAttempt::OnResolved(bool found, std::vector<NetAddress> addresses, const std::string& message,
                                bool unknownHost) {
    if (finished_) return;
    if (!found) {
        Fail(unknownHost ? std::string("host not found") : "cannot resolve the host: " + message);
        return;
    }
    addresses_ = std::move(addresses);
    TryNextAddress();
}

void ConnectAttempt::TryNextAddress() {
    // nextAddress_ persists between calls, so OnReady resumes after the address that failed: if
    // address 0 fails at once and 1 is pending, the index is 2 and a later error goes on there.
    while (nextAddress_ < addresses_.size()) {
        const NetAddress& address = addresses_[nextAddress_++];
        socket_ = std::make_unique<CStreamSocket>();
        bool connected = false;
        if (socket_->Connect(address, connected)) {
            if (connected) {
                Finish(true);
            } else if (!loop_.Poller().Watch(socket_->Handle(), tag_, NET_WRITABLE)) {
                Fail(SystemText(errno));
            }
            return;
        }
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        // No socket can be made: later addresses would fare no better.
        if (!socket_->IsOpen()) {
            Fail(SystemText(error));
            return;
        }
        lastConnectError_ = SystemText(error);
        socket_.reset();
    }
    Fail(lastConnectError_.empty() ? std::string("no address") : lastConnectError_);
}

void ConnectAttempt::OnReady() {
    if (finished_ || !socket_) return;
    // Writable means only that the connect has ended; the socket's error tells how.
    const int error = socket_->ConnectError();
    if (error == 0) {
        Finish(true);
        return;
    }
    lastConnectError_ = SystemText(error);
    socket_.reset();  // which ends its watch
    TryNextAddress();
}

void ConnectAttempt::Finish(bool connected) {
    if (finished_) return;
    finished_ = true;
    link_->Close();
    if (!connected) socket_.reset();
    // The handler may drop its owner's hold on the attempt.
    const std::shared_ptr<ConnectAttempt> self = shared_from_this();
    // Moved out so that the handler and its captures end with this call, not with the attempt.
    DoneHandler done = std::move(done_);
    done(std::move(socket_));
}

}  // namespace jrv
