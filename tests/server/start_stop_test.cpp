// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Starting and stopping the server over and over while devices are connected
// and sending: no deadlock, no crash, no socket left open.
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "packets.h"
#include "recording_owner.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"
#include "test_device.h"

namespace jrv::test {
namespace {

constexpr int CYCLES = 200;
constexpr int DEVICES = 3;

// The process's open descriptors.
int CountOpenDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    int count = 0;
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count - 3;  // ".", ".." and the directory's own descriptor
}

// Devices that keep sending pings until told to stop; a send into a closed
// connection simply fails.
class SendingDevices {
public:
    explicit SendingDevices(int port) {
        for (auto& device : devices_) {
            if (device.Connect(port)) device.Send(ConnectPacket("D"));
        }
        sender_ = std::thread([this] {
            const auto ping = PingPacket();
            while (!stop_) {
                for (auto& device : devices_) device.Send(ping);
            }
        });
    }
    ~SendingDevices() {
        stop_ = true;
        sender_.join();
    }
    void WaitForAnswer() { devices_[0].Read(4); }

private:
    TestDevice devices_[DEVICES];
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

TEST(StartStopTest, RepeatedCyclesWithSendingDevicesLeakNothing) {
    const int before = CountOpenDescriptors();
    CTCPSocket socket;
    CSimulatedServer server(socket);
    server.Log().SetKeepEntries(false);
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        ASSERT_EQ(socket.Listen(0), 1) << cycle;
        ASSERT_EQ(socket.StartThread(server), 1) << cycle;
        {
            SendingDevices devices(socket.LocalPort());
            if (cycle % 2 == 0) devices.WaitForAnswer();  // stop in the middle of the traffic
            ASSERT_EQ(socket.Stop(), 1) << cycle;
        }
        socket.ClearListening();
        server.ClearDevices();
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

// A stop that comes while the network thread is inside a notification (here
// held there until the stop begins) neither hangs nor leaks.
TEST(StartStopTest, RepeatedStopsDuringANotificationNeverHang) {
    const int before = CountOpenDescriptors();
    RecordingOwner owner;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    std::atomic<bool> stopping{false};
    owner.onData = [&](const ClientEvent&, int) {
        {
            std::lock_guard guard(lock);
            entered = true;
        }
        changed.notify_all();
        stopping.wait(false);
    };
    CTCPSocket socket;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        entered = false;
        stopping = false;
        ASSERT_EQ(socket.Listen(0), 1) << cycle;
        ASSERT_EQ(socket.StartThread(owner), 1) << cycle;
        {
            SendingDevices devices(socket.LocalPort());
            {
                std::unique_lock guard(lock);
                ASSERT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] { return entered; })) << cycle;
            }
            stopping = true;
            stopping.notify_all();
            ASSERT_EQ(socket.Stop(), 1) << cycle;
        }
        socket.ClearListening();
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

}  // namespace
}  // namespace jrv::test
