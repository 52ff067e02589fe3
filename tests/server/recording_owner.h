// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A test owner of a CTCPSocket that records every notification.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/socket_types.h"

namespace jrv::test {

// Longest time a wait may take before it counts as failed; waits that use it end as soon as their
// condition holds.
constexpr auto WAIT_LIMIT = std::chrono::seconds(5);

struct Notification {
    char kind = 0;  // 'C', 'D', or 0 for data
    SocketHandle socket = NO_SOCKET;
    std::string address;
    uint32_t port = 0;
    std::vector<uint8_t> data;
    std::thread::id thread;
};

class RecordingOwner : public CClientEventHandler {
public:
    void OnClientEvent(const ClientEvent& event) override {
        Record({event.kind, event.socket, std::string(event.address), event.port, {}, std::this_thread::get_id()});
        // Record has released lock_ by now, so a hook may call List, Count or WaitCount without
        // deadlock.
        if (event.kind == CLIENT_CONNECTED && onConnect) onConnect(event);
    }
    void OnClientData(const ClientEvent& event, int count) override {
        // Kind 0 marks data. The count bytes are copied, so the record does not depend on the
        // event's buffer later.
        Record({0, event.socket, std::string(event.address), event.port, {event.data, event.data + count},
                std::this_thread::get_id()});
        if (onData) onData(event, count);
    }

    // Waits until at least n notifications have come; false at the time limit.
    bool WaitCount(size_t n) {
        std::unique_lock guard(lock_);
        // The size is checked under the lock before any sleep, so notifications that came before
        // the call count too.
        return changed_.wait_for(guard, WAIT_LIMIT, [&] { return list_.size() >= n; });
    }
    std::vector<Notification> List() {
        std::lock_guard guard(lock_);
        return list_;
    }
    size_t Count(char kind) {
        std::lock_guard guard(lock_);
        size_t n = 0;
        // Each match adds 1, so Count(0) gives the number of data notifications.
        for (const auto& item : list_) n += item.kind == kind;
        return n;
    }

    // Both hooks are read without lock_, so set them before notifications can arrive.
    std::function<void(const ClientEvent&)> onConnect;
    std::function<void(const ClientEvent&, int)> onData;

private:
    void Record(Notification item) {
        std::lock_guard guard(lock_);
        list_.push_back(std::move(item));
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Notification> list_;
};

}  // namespace jrv::test
