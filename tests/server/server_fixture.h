// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A simulated server on 127.0.0.1 with a port the system chose, its handlers
// on the network thread (as headless), a clock the test moves, and every log
// entry collected as it is made.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/packet_buffer.h"
#include "device_probes.h"
#include "packets.h"
#include "recording_owner.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "test_device.h"

namespace jrv::test {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        socket.SetThreadCount(threadCount);
        server = std::make_unique<CSimulatedServer>(socket, DEFAULT_WIRE_ENCODING, [this] {
            return start + std::chrono::seconds(clockOffset.load());
        });
        server->Log().SetEntryListener([this](std::string_view entry) {
            {
                std::lock_guard guard(lock);
                entries.emplace_back(entry);
            }
            changed.notify_all();
        });
        ASSERT_EQ(socket.Listen(0), 1);
        ASSERT_EQ(socket.StartThread(*server), 1);
        port = socket.LocalPort();
    }

    void TearDown() override { socket.Stop(); }  // before the server it calls goes

    // Runs call where the server's handlers run, and gives its result.
    template <typename Call>
    auto OnServer(Call call) -> decltype(call()) {
        using Result = decltype(call());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
        auto result = task->get_future();
        EXPECT_TRUE(socket.Post([task] { (*task)(); }));
        EXPECT_EQ(result.wait_for(WAIT_LIMIT), std::future_status::ready);
        return result.get();
    }

    // Waits for the n-th entry (counting from 1) and gives it without its
    // time stamp, which is checked here.
    std::string WaitEntry(size_t n) {
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, WAIT_LIMIT, [&] { return entries.size() >= n; })) return "(no entry)";
        const std::string& entry = entries[n - 1];
        EXPECT_TRUE(entry.size() > 10 && entry[0] == '[' && entry[3] == ':' && entry[6] == ':' && entry[9] == ']')
            << entry;
        return entry.substr(10);
    }
    size_t EntryCount() {
        std::lock_guard guard(lock);
        return entries.size();
    }

    // Connects a device and waits until the server has its record.
    void Connect(TestDevice& device) {
        const size_t before = OnServer([&] { return server->Devices().size(); });
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(WaitFor([&] { return server->Devices().size() > before; }));
    }
    // Connects a device with a first-method connect request and takes the answer.
    void ConnectAs(TestDevice& device, std::string_view deviceId) {
        const size_t before = EntryCount();
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(device.Send(ConnectPacket(deviceId)));
        ASSERT_EQ(device.Read(4), (std::vector<uint8_t>{0x20, 0x02, 0x00, 0x00}));
        WaitEntry(before + 1);
    }

    // Polls the server's state (on its thread) until done() holds; the time
    // limit is only a safety net.
    template <typename Done>
    bool WaitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (!OnServer(done)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::string Where(const TestDevice& device) const { return device.Where(); }

    size_t threadCount = 1;  // network threads; a test sets it in its constructor
    CTCPSocket socket;
    std::unique_ptr<CSimulatedServer> server;
    const std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    std::atomic<int64_t> clockOffset{0};
    int port = 0;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> entries;
};

inline std::vector<uint8_t> Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

inline std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace jrv::test
