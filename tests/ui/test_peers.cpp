// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "test_peers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include "loopback.h"

namespace jrv {
namespace {

// True also when the peer has closed or the socket failed, since poll reports those too; the recv
// that follows tells them apart. A timeout of 0 only looks and returns at once.
bool Readable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

CSilentPort::CSilentPort() {
    listener_ = test::LoopbackListener(0);  // a backlog of 0 still admits one connection: the filler takes it
    port_ = test::LocalPort(listener_);
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    // Never accepted, so it holds its place in the queue until the destructor closes it.
    test::ConnectLoopback(filler_, port_);
}

CSilentPort::~CSilentPort() {
    close(filler_);
    close(listener_);
}

CHeadlessServer::CHeadlessServer() {
    if (socket_.Listen(0, "127.0.0.1") == 1) socket_.StartThread(server_);
}

CTestCloudServer::CTestCloudServer(size_t replyAfter, Bytes reply) : replyAfter_(replyAfter), reply_(std::move(reply)) {
    listener_ = test::LoopbackListener(1);
    port_ = test::LocalPort(listener_);
    // Started last, because Serve reads listener_ at once.
    thread_ = std::thread([this] { Serve(); });
}

CTestCloudServer::~CTestCloudServer() {
    // Set before the join: Serve looks at it between waits of 10 ms. The listener closes only
    // after the join, as Serve may still be polling it.
    stopping_ = true;
    thread_.join();
    close(listener_);
}

Bytes CTestCloudServer::Received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void CTestCloudServer::Serve() {
    int connection = -1;
    while (!stopping_ && connection < 0) {
        if (Readable(listener_, 10)) connection = accept(listener_, nullptr, nullptr);
    }
    if (connection < 0) return;
    accepted_ = true;
    bool replied = false;
    while (!stopping_) {
        if (!Readable(connection, 10)) continue;
        uint8_t chunk[4096];
        const ssize_t count = recv(connection, chunk, sizeof chunk, 0);
        if (count <= 0) break;
        // The size is taken under the lock, so the send below runs without holding up Received().
        size_t total = 0;
        {
            std::lock_guard guard(lock_);
            received_.insert(received_.end(), chunk, chunk + count);
            total = received_.size();
        }
        // Counts over all chunks: with replyAfter 10, chunks of 6 and 6 bytes bring the reply
        // after the second, at 12.
        if (!replied && total >= replyAfter_) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error; SIGPIPE would end the
            // whole test program.
            send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            replied = true;
        }
    }
    close(connection);
}

void WaitForDevicesWithEventsRunning() {
    test::SetReadableWait([](int fd, std::chrono::milliseconds limit) {
        if (Readable(fd, 0)) return true;
        // The event loop runs (the page answers on it) and wakes when the socket has bytes.
        QEventLoop loop;
        QSocketNotifier notifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
        // Tells the two ways out of the loop apart: still false if the timer ended it.
        bool ready = false;
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
            ready = true;
            loop.quit();
        });
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);  // a safety net only
        loop.exec();
        return ready;
    });
}

}  // namespace jrv
