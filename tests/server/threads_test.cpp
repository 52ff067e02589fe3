// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server on several network threads: each owns its devices, and the
// device table, the log, the command push and the idle check still see them all.
#include <gtest/gtest.h>

#include <set>

#include "codec/server_builders.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

constexpr size_t THREADS = 4;
constexpr size_t DEVICES = 8;  // handed out in turn: two on each thread

// The thread count is set in the constructor so that it is in place before SetUp runs. SetUp waits
// for each device's four-byte answer before connecting the next, so devices[i] is always the
// device "D" + i, and the tests start with eight connected devices.
class ThreadedServerTest : public ServerFixture {
protected:
    ThreadedServerTest() { threadCount = THREADS; }
    void SetUp() override {
        ServerFixture::SetUp();
        for (size_t i = 0; i < DEVICES; ++i) {
            devices.push_back(std::make_unique<TestDevice>());
            ASSERT_TRUE(devices.back()->Connect(port));
            ASSERT_TRUE(devices.back()->Send(ConnectPacket("D" + std::to_string(i))));
            ASSERT_EQ(devices.back()->Read(4), (std::vector<uint8_t>{0x20, 0x02, 0x00, 0x00}));
        }
    }

    bool WaitEntries(size_t n) { return WaitEntry(n) != "(no entry)"; }
    // Takes the lock itself, so the caller must not hold it. An entry counts once however often
    // the text occurs in it.
    size_t CountEntries(std::string_view text) {
        std::lock_guard guard(lock);
        size_t n = 0;
        for (const auto& entry : entries) n += entry.find(text) != std::string::npos;
        return n;
    }

    std::vector<std::unique_ptr<TestDevice>> devices;
};

TEST_F(ThreadedServerTest, EveryThreadServesItsShareAndTheTableShowsAll) {
    // The rows are copied inside the callback, so the checks below work on a snapshot and not on
    // the live table.
    const auto rows = server->WithTable([](const CDeviceTable& table) {
        std::vector<DeviceRow> copy;
        for (size_t i = 0; i < table.RowCount(); ++i) copy.push_back(table.Row(i));
        return copy;
    });
    ASSERT_EQ(rows.size(), DEVICES);
    std::set<size_t> loops;
    for (const auto& row : rows) loops.insert(row.loop);
    // The set drops repeats: four different loops among eight rows mean that no thread was left
    // without a device.
    EXPECT_EQ(loops.size(), THREADS);

    // Each device's packets are answered and logged in the order they came.
    for (auto& device : devices) {
        // Fifty packets go out in one send, so the server has to split them itself. All the bursts
        // are sent before an answer is read, which lets the devices' work overlap.
        std::vector<uint8_t> burst;
        for (uint16_t number = 1; number <= 50; ++number) {
            const auto save = SaveDataPacket(std::nullopt, number);
            burst.insert(burst.end(), save.begin(), save.end());
        }
        ASSERT_TRUE(device->Send(burst));
    }
    for (auto& device : devices) {
        const auto answers = device->Read(50 * 6);
        ASSERT_EQ(answers.size(), 50u * 6);
        // Byte 4 of each six-byte answer holds the number: index 4 for number 1, index 298 of 300
        // for number 50.
        for (uint16_t number = 1; number <= 50; ++number) EXPECT_EQ(answers[(number - 1) * 6 + 4], number);
    }
    // 8 + 8 * 50 = 408 entries: one for each connect in SetUp and one for each saved packet.
    ASSERT_TRUE(WaitEntries(DEVICES + DEVICES * 50));
    std::lock_guard guard(lock);
    for (size_t i = 0; i < DEVICES; ++i) {
        // The closing " [" keeps D1 from matching a longer id such as D10.
        const std::string name = " 接收到设备D" + std::to_string(i) + " [";
        int last = 0;
        for (const auto& entry : entries) {
            if (entry.find(name) == std::string::npos || entry.find("成功接收存储数据") == std::string::npos) continue;
            // The message number is the two bytes before the data type: "0X00 0XNN 0X03".
            const size_t type = entry.find(" 0X03 0X00");
            ASSERT_NE(type, std::string::npos);
            // Takes the two hex digits just before the match, the low byte of the number: 50 is
            // logged as 0X32, and "32" in base 16 gives 50.
            const int number = std::stoi(entry.substr(type - 2, 2), nullptr, 16);
            // A gap, a repeat or a swap within one device's entries fails here; entries of other
            // devices in between were skipped above.
            EXPECT_EQ(number, last + 1) << name;
            last = number;
        }
        EXPECT_EQ(last, 50) << name;
    }
}

TEST_F(ThreadedServerTest, PushGoesToTheRowsDeviceOnItsOwnThread) {
    for (size_t i = 0; i < DEVICES; ++i) {
        const int row = server->WithTable([&](CDeviceTable& table) { return table.FindDeviceId("D" + std::to_string(i)); });
        ASSERT_NE(row, NO_ROW);
        std::promise<std::string> refusal;
        // The command is pushed from the thread that owns the row, and the promise brings the
        // result back. The get() below blocks until the posted function has run, which keeps its
        // references to row and refusal valid.
        ASSERT_TRUE(socket.PostTo(server->RowLoop(row), [&] { refusal.set_value(server->PushCommand(row, "go")); }));
        EXPECT_EQ(refusal.get_future().get(), "");
        // The parts add up to 46 bytes, the last two being "go". Reading from devices[i] shows
        // that the row led to the right device.
        const auto command = devices[i]->Read(2 + 2 + 36 + 4 + 2);
        ASSERT_EQ(command.size(), 46u);
        EXPECT_EQ(command.front(), 0xA0);
        EXPECT_EQ(std::string(command.end() - 2, command.end()), "go");
    }
    EXPECT_TRUE(WaitEntries(2 * DEVICES));
    EXPECT_EQ(CountEntries("成功下发命令请求"), DEVICES);
}

TEST_F(ThreadedServerTest, TheIdleCheckOnEveryThreadDropsEveryDevice) {
    // Moves the clock one step past the limit instead of sleeping; it must come before the checks
    // are posted.
    clockOffset = IDLE_LIMIT + 1;
    ASSERT_TRUE(socket.PostAll([this] { server->CheckIdleDevices(); }));
    for (auto& device : devices) {
        EXPECT_EQ(device->Read(3), (std::vector<uint8_t>{0x40, 0x01, 0x00}));
        EXPECT_TRUE(device->WaitClosed());
    }
    ASSERT_TRUE(WaitEntries(2 * DEVICES));
    EXPECT_EQ(CountEntries(std::string(DEVICE_IDLE_TEXT)), DEVICES);
    EXPECT_EQ(server->WithTable([](const CDeviceTable& table) { return table.RowCount(); }), 0u);
}

TEST_F(ThreadedServerTest, ConnectionsPastTheDeviceLimitAreLoggedWithTheirCount) {
    // Starts the socket again with room for one client, after the devices from SetUp are cleared.
    // Listen(0) leaves the choice of port to the system, so the connects below ask LocalPort() for
    // it.
    socket.Stop();
    socket.ClearListening();
    server->ClearDevices();
    socket.SetMaxClients(1);
    ASSERT_EQ(socket.Listen(0), 1);
    ASSERT_EQ(socket.StartThread(*server), 1);
    constexpr size_t REFUSED = 6;
    std::vector<std::unique_ptr<TestDevice>> refused;
    TestDevice holder;
    ASSERT_TRUE(holder.Connect(socket.LocalPort()));  // takes the one place: accepted first
    for (size_t i = 0; i < REFUSED; ++i) {
        refused.push_back(std::make_unique<TestDevice>());
        // Connect still succeeds for a refused device; the refusal shows only as the close that
        // follows.
        ASSERT_TRUE(refused.back()->Connect(socket.LocalPort()));
        EXPECT_TRUE(refused.back()->WaitClosed());
    }
    // One entry at once, the rest counted into one more within the second.
    size_t counted = 0;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (counted < REFUSED && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock guard(lock);
        // The wait gives up the lock so that entries can be added. With no condition to test, it
        // may wake early or after 100 ms, so each pass counts all entries again from zero.
        changed.wait_for(guard, std::chrono::milliseconds(100));
        counted = 0;
        size_t reports = 0;
        for (const auto& entry : entries) {
            const size_t at = entry.find("本次共拒绝");
            if (entry.find(REFUSED_CONNECTION) == std::string::npos || at == std::string::npos) continue;
            EXPECT_NE(entry.find(std::string(DEVICE_LIMIT_TEXT) + "1,"), std::string::npos) << entry;
            // stoul stops at the first character that is not a digit. Entries reporting 1 and 5,
            // for example, add up to the six refused.
            counted += std::stoul(entry.substr(at + std::string("本次共拒绝").size()));
            ++reports;
        }
        EXPECT_LE(reports, 2u);
    }
    EXPECT_EQ(counted, REFUSED);
}

}  // namespace
}  // namespace jrv::test
