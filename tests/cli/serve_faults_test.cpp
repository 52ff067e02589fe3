// `jrvbench serve` as a separate process under faults of its surroundings:
// a standard output nobody reads, a hard kill in the middle of traffic, and
// device IDs made to break lines. Devices talk to it over 127.0.0.1.
#include <arpa/inet.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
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

TEST(ServeFaultsTest, AStalledStandardOutputNeitherStopsAnswersNorAStop) {
    ServeProcess serve({"serve", "--port", "0", "--threads", "2"});  // its standard output is never read
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    TestDevice device(port);
    ASSERT_TRUE(device.Send(Connect("D")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
    // Far more log than the pipe holds: every save is still answered.
    for (uint16_t number = 1; number <= 3000; ++number) {
        ASSERT_TRUE(device.Send(Save(number)));
        ASSERT_EQ(device.Read(6), SaveAnswer(number)) << number;
    }
    serve.Type("devices");  // its rows wait for the output too, and do not hold up the stop
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExitUnread(), 0);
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

}  // namespace
}  // namespace jrv::test
