// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// `jrvbench serve` as a separate process under faults of its surroundings:
// a standard output nobody reads, a hard kill in the middle of traffic, and
// device IDs made to break lines. Devices talk to it over 127.0.0.1.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "packets.h"
#include "serve_process.h"
#include "test_device.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

// Everything that comes on the descriptor until it ends.
std::string ReadToEnd(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    return text;
}

Packet Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

Packet Connect(std::string_view deviceId) { return Bytes(PacketConnectApiKey(deviceId, "key")); }
const Packet ACCEPTED{0x20, 0x02, 0x00, 0x00};

Packet Save(uint16_t number) {
    const std::string json = "{\"temperature\":22.5}";
    PacketPtr packet = StartSaveData(static_cast<uint32_t>(json.size() + 2), std::nullopt, number, SAVE_JSON_FORM2);
    WriteString(*packet, json);
    return Bytes(packet);
}

Packet SaveAnswer(uint16_t number) {
    return {0x90, 0x04, 0x40, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 0x00};
}

// The message numbers of the device's logged saves, in log order, from the
// entry's hex line: type, one length byte, flags, then the number's two bytes.
std::vector<int> LoggedSaves(const std::string& log, const std::string& deviceId) {
    std::vector<int> numbers;
    const std::string name = " 接收到设备" + deviceId + " [";
    const auto byteAt = [](const std::string& hex, size_t k) { return std::stoi(hex.substr(5 * k + 2, 2), nullptr, 16); };
    std::istringstream lines(log);
    std::string line;
    bool wanted = false;
    while (std::getline(lines, line)) {
        if (wanted && line.size() >= 25 && line.starts_with("0X80 ")) numbers.push_back(byteAt(line, 3) * 256 + byteAt(line, 4));
        wanted = line.find(name) != std::string::npos && line.find("成功接收存储数据") != std::string::npos;
    }
    return numbers;
}

// Once serve listens: device "D" connected to it.
void ConnectDevice(ServeProcess& serve, TestDevice& device) {
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    ASSERT_TRUE(device.Connect(port));
    ASSERT_TRUE(device.Send(Connect("D")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
}

TEST(ServeFaultsTest, AStalledStandardOutputNeitherStopsAnswersNorAStop) {
    ServeProcess serve({"serve", "--port", "0", "--threads", "2"});  // its standard output is never read
    TestDevice device;
    ASSERT_NO_FATAL_FAILURE(ConnectDevice(serve, device));
    // Far more log than the pipe holds: every save is still answered.
    for (uint16_t number = 1; number <= 3000; ++number) {
        ASSERT_TRUE(device.Send(Save(number)));
        ASSERT_EQ(device.Read(6), SaveAnswer(number)) << number;
    }
    serve.Type("devices");  // its rows wait for the output too, and do not hold up the stop
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExitUnread(), 0);
}

// Megabytes of log into a pipe that holds at most one: what it did not take is
// lost, and the stop says how much on standard error and fails.
TEST(ServeFaultsTest, AStopAfterLostEntriesSaysHowManyAndExitsOne) {
    ServeProcess serve({"serve", "--port", "0", "--threads", "2"});  // its standard output is never read
    TestDevice device;
    ASSERT_NO_FATAL_FAILURE(ConnectDevice(serve, device));
    const std::string json = "{\"t\":\"" + std::string(2000, 'x') + "\"}";
    for (uint16_t number = 1; number <= 300; ++number) {
        PacketPtr save = StartSaveData(static_cast<uint32_t>(json.size() + 2), std::nullopt, number, SAVE_JSON_FORM2);
        WriteString(*save, json);
        ASSERT_TRUE(device.Send(Bytes(save)));
        ASSERT_EQ(device.Read(6), SaveAnswer(number)) << number;  // answered even when its entry is dropped
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExitUnread(), 1);
    serve.CloseOutput();
    ASSERT_TRUE(serve.WaitFor(serve.err, " log entries were not written (standard output did not take them)\n"))
        << serve.err;
    const size_t line = serve.err.find("\njrvbench: serve: ");
    ASSERT_NE(line, std::string::npos) << serve.err;
    const unsigned long lost = std::stoul(serve.err.substr(line + 18));
    EXPECT_GT(lost, 0u);
    EXPECT_LE(lost, 301u);  // the connect's entry and the saves', no more
}

// The most the process ever had resident (VmHWM), in bytes; 0 if unknown.
size_t PeakResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Twenty whole saves at once, each just under the packet limit, beside a
// pinging device, with a budget that holds two or three of them with their
// entries: they wait their turn, unread, and the server's peak stays within
// the budget and a fixed overhead, while every save and every ping is
// answered. A save that cannot fit the budget at all closes its device.
TEST(ServeFaultsTest, WholeSavesBeyondTheBudgetWaitTheirTurn) {
    constexpr size_t PACKET = size_t{256} << 10;
    constexpr size_t BUDGET = size_t{8} << 20;
    constexpr size_t SAVES = 20;
    // Threads, buffers, the allocator's slack. Without the budget the same
    // saves take the server some 25-30 MiB beyond where it was.
    [[maybe_unused]] constexpr size_t OVERHEAD = size_t{8} << 20;  // unused where a sanitizer skips the check
    ServeProcess serve({"serve", "--port", "0", "--threads", "2", "--max-packet", "256K", "--max-pending",
                        std::to_string(BUDGET)});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    std::atomic<size_t> logged{0};
    std::thread drain([&] {  // drained all along, so the log never stalls
        char chunk[65536];
        for (ssize_t got; (got = read(serve.Output(), chunk, sizeof chunk)) > 0;) logged += static_cast<size_t>(got);
    });
    TestDevice good(port);
    ASSERT_TRUE(good.Send(ConnectPacket("good")));
    ASSERT_EQ(good.Read(4), ACCEPTED);
    const size_t before = PeakResident(serve.Pid());
    std::atomic<size_t> answered{0};
    std::vector<std::thread> savers;
    for (size_t i = 0; i < SAVES; ++i) {
        savers.emplace_back([&, i] {
            TestDevice device(port);
            const Packet save = BinarySave(static_cast<uint16_t>(i + 1), PACKET - 64);
            if (device.Send(ConnectPacket("S" + std::to_string(i))) && device.Read(4) == ACCEPTED &&
                device.Send(save) && device.Read(6).size() == 6) {
                ++answered;
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t pings = 0;
    while (answered < SAVES && std::chrono::steady_clock::now() < deadline && !HasFailure()) {
        ASSERT_TRUE(good.Send(PingPacket()));
        EXPECT_EQ(good.Read(2), (Packet{0xD0, 0x00}));
        ++pings;
    }
    for (auto& saver : savers) saver.join();
    EXPECT_EQ(answered.load(), SAVES);
    const size_t peak = PeakResident(serve.Pid());
    std::printf("[ memory   ] %zu saves of 256 KiB, budget 8 MiB: peak grew %.1f MiB (%zu pings beside, %zu log bytes)\n",
                SAVES, static_cast<double>(peak - before) / (1 << 20), pings, logged.load());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitizer's own memory says nothing
    EXPECT_LE(peak - before, BUDGET + OVERHEAD);
#endif
    serve.Type("quit");
    drain.join();
    EXPECT_EQ(serve.WaitExitUnread(), 0);

    // 256 KiB and what its entries hold while written cannot fit 256 KiB.
    ServeProcess small({"serve", "--port", "0", "--max-packet", "256K", "--max-pending", "262144"});
    const int smallPort = small.WaitListening();
    ASSERT_GT(smallPort, 0) << small.err;
    TestDevice device(smallPort);
    ASSERT_TRUE(device.Send(ConnectPacket("big")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
    ASSERT_TRUE(device.Send(BinarySave(1, PACKET - 64)));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_TRUE(small.WaitFor(small.out, "连接断开 - 服务器为未完成数据包保留的内存超过上限 (262144 bytes)")) << small.out;
    small.Type("quit");
    EXPECT_EQ(small.WaitExit(), 0);
}

TEST(ServeFaultsTest, AHardKillLosesNoAnsweredSave) {
    ServeProcess serve({"serve", "--port", "0", "--threads", "2"});
    std::string log;
    const int port = serve.WaitListening();  // before the reader takes over its output
    std::thread reader([&] { log = ReadToEnd(serve.Output()); });  // drained all along, so nothing stalls
    ASSERT_GT(port, 0) << serve.err;

    constexpr int DEVICES = 4;
    std::atomic<int> answered[DEVICES] = {};
    std::atomic<bool> stop{false};
    std::vector<std::thread> fleet;
    for (int i = 0; i < DEVICES; ++i) {
        fleet.emplace_back([&, i] {
            TestDevice device(port);
            if (!device.Send(Connect("K" + std::to_string(i))) || device.Read(4) != ACCEPTED) return;
            for (uint16_t number = 1; !stop && number < 60000; ++number) {
                if (!device.Send(Save(number)) || device.Read(6) != SaveAnswer(number)) return;
                answered[i] = number;
            }
        });
    }
    // In the middle of the traffic.
    while ([&] {
        int total = 0;
        for (auto& count : answered) total += count;
        return total < 400;
    }()) {
        std::this_thread::yield();
    }
    serve.Signal(SIGKILL);
    stop = true;
    for (auto& device : fleet) device.join();
    serve.WaitExitUnread();
    reader.join();  // the output ends with the process
    for (int i = 0; i < DEVICES; ++i) {
        SCOPED_TRACE(i);
        const std::vector<int> numbers = LoggedSaves(log, "K" + std::to_string(i));
        // Each save once and in order; every answered one among them.
        for (size_t k = 0; k < numbers.size(); ++k) ASSERT_EQ(numbers[k], static_cast<int>(k) + 1);
        EXPECT_GE(numbers.size(), static_cast<size_t>(answered[i].load()));
    }
}

TEST(ServeFaultsTest, ControlCharactersInDeviceIdsAreEscapedInLogAndRows) {
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    EXPECT_TRUE(serve.WaitFor(serve.err, "device limit ")) << serve.err;
    TestDevice device(port);
    ASSERT_TRUE(device.Send(Connect("a\r\nb\x1B")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
    serve.Type("devices");
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
    const std::string& text = serve.out;
    EXPECT_NE(text.find(" 接收到设备a\\r\\nb\\x1B ["), std::string::npos) << text;
    EXPECT_NE(text.find("\na\\r\\nb\\x1B\t127.0.0.1:"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
}

// Characters that are not seen as themselves (bidirectional overrides and
// isolates, zero-width ones, the byte order mark, line and paragraph
// separators, a tag) in a UTF-8 device ID: escaped in the connect and the
// disconnect entries, the `devices` row and the JUnit report; exact in the
// JSON report. What is seen as itself stays.
TEST(ServeFaultsTest, FormatAndSeparatorCharactersInDeviceIdsAreEscapedWhereShown) {
    const std::string id = "a\u202E\u2066\u2067\u2068\u2069\u200B\u200C\u200D\u200E\u200F\u2028\u2029\uFEFF\U000E0001中b";
    const std::string shown = "a\\u202E\\u2066\\u2067\\u2068\\u2069\\u200B\\u200C\\u200D\\u200E\\u200F"
                              "\\u2028\\u2029\\uFEFF\\U000E0001中b";
    const std::string hidden[] = {"\u202E", "\u2066", "\u2067", "\u2068", "\u2069", "\u200B", "\u200C",
                                  "\u200D", "\u200E", "\u200F", "\u2028", "\u2029", "\uFEFF", "\U000E0001"};
    for (const std::string format : {"json", "junit"}) {
        SCOPED_TRACE(format);
        const std::string report = ::testing::TempDir() + "/shown_" + std::to_string(getpid()) + "." + format;
        ServeProcess serve({"serve", "--port", "0", "--encoding", "utf-8", "--report", report, "--report-format", format});
        const int port = serve.WaitListening();
        ASSERT_GT(port, 0) << serve.err;
        {
            TestDevice device(port);
            ASSERT_TRUE(device.Send(Connect(id)));
            ASSERT_EQ(device.Read(4), ACCEPTED);
            serve.Type("devices");
            ASSERT_TRUE(serve.WaitFor(serve.out, "\t127.0.0.1:")) << serve.out;
        }  // closed: its disconnect entry
        EXPECT_TRUE(serve.WaitForCount(serve.out, "设备" + shown + " [127.0.0.1:", 2)) << serve.out;
        serve.Type("quit");
        serve.WaitExit();
        const std::string& log = serve.out;
        EXPECT_NE(log.find(" 接收到设备" + shown + " ["), std::string::npos) << log;
        EXPECT_NE(log.find("\n" + shown + "\t127.0.0.1:"), std::string::npos) << log;
        std::ifstream file(report, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (format == "json") {
            const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> tree(cJSON_Parse(written.c_str()), cJSON_Delete);
            const cJSON* suite = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tree.get(), "suites"), 0);
            const cJSON* deviceId = cJSON_GetObjectItemCaseSensitive(suite, "deviceId");
            ASSERT_TRUE(cJSON_IsString(deviceId)) << written;
            EXPECT_EQ(deviceId->valuestring, id);
        } else {
            EXPECT_NE(written.find("name=\"" + shown + " 127.0.0.1:"), std::string::npos) << written;
        }
        for (const std::string& character : hidden) {
            EXPECT_EQ(log.find(character), std::string::npos);
            if (format == "junit") {
                EXPECT_EQ(written.find(character), std::string::npos);
            }
        }
        std::remove(report.c_str());
    }
}

}  // namespace
}  // namespace jrv::test
