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
#include "run_process.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;
constexpr int WAIT_MS = 5000;

// jrvbench serve whose standard output the test reads, or leaves unread, as it likes.
class Served {
public:
    explicit Served(const std::vector<std::string>& arguments) {
        std::signal(SIGPIPE, SIG_IGN);
        const SpawnedProcess process = SpawnJrvbench(arguments);
        pid_ = process.pid;
        input_ = process.input;
        output = process.output;
        errors_ = process.errors;
    }
    ~Served() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output, errors_}) {
            if (fd >= 0) close(fd);
        }
    }
    // The port of "listening on ADDR:PORT", once the device limit line has come too.
    int WaitListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (err.find("device limit") == std::string::npos || err.find('\n', err.find("device limit")) == std::string::npos) {
            pollfd ready{errors_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, WAIT_MS) <= 0) return 0;
            char chunk[4096];
            const ssize_t got = read(errors_, chunk, sizeof chunk);
            if (got <= 0) return 0;
            err.append(chunk, static_cast<size_t>(got));
        }
        const size_t line = err.find('\n');
        const size_t colon = err.rfind(':', line);
        return err.starts_with("listening on ") ? std::stoi(err.substr(colon + 1)) : 0;
    }
    void Type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void Signal(int number) { kill(pid_, number); }
    // The exit status, or -1 when it did not exit normally within the limit.
    int WaitExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 5);  // polls for the exit, which gives no descriptor to wait on
        }
        return -1;
    }

    std::string err;
    int output = -1;  // our end of its standard output

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int errors_ = -1;
};

// Everything that comes on the descriptor until it ends.
std::string ReadToEnd(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    return text;
}

class Device {
public:
    explicit Device(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Device() { close(fd_); }
    bool Connected() const { return connected_; }
    bool Send(const Packet& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    Packet Read(size_t n) {
        Packet bytes;
        while (bytes.size() < n) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, WAIT_MS) <= 0) break;
            uint8_t chunk[4096];
            const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), 0);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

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

// The message numbers of the device's logged saves, in log order: the two
// bytes before the data type in the entry's hex text.
std::vector<int> LoggedSaves(const std::string& log, const std::string& deviceId) {
    std::vector<int> numbers;
    const std::string name = " 接收到设备" + deviceId + " [";
    std::istringstream lines(log);
    std::string line, hex;
    bool wanted = false;
    while (std::getline(lines, line)) {
        if (wanted) {
            const size_t type = line.find(" 0X03 0X00");
            if (type != std::string::npos && type >= 9) {
                numbers.push_back(std::stoi(line.substr(type - 9, 2), nullptr, 16) * 256 +
                                  std::stoi(line.substr(type - 2, 2), nullptr, 16));
            }
            wanted = false;
        }
        wanted = line.find(name) != std::string::npos && line.find("成功接收存储数据") != std::string::npos;
    }
    return numbers;
}

TEST(ServeFaultsTest, AStalledStandardOutputNeitherStopsAnswersNorAStop) {
    Served serve({"serve", "--port", "0", "--threads", "2"});  // its standard output is never read
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    Device device(port);
    ASSERT_TRUE(device.Send(Connect("D")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
    // Far more log than the pipe holds: every save is still answered.
    for (uint16_t number = 1; number <= 3000; ++number) {
        ASSERT_TRUE(device.Send(Save(number)));
        ASSERT_EQ(device.Read(6), SaveAnswer(number)) << number;
    }
    serve.Type("devices");  // its rows wait for the output too, and do not hold up the stop
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExit(std::chrono::milliseconds(WAIT_MS)), 0);
}

TEST(ServeFaultsTest, AHardKillLosesNoAnsweredSave) {
    Served serve({"serve", "--port", "0", "--threads", "2"});
    std::string log;
    std::thread reader([&] { log = ReadToEnd(serve.output); });  // drained all along, so nothing stalls
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;

    constexpr int DEVICES = 4;
    std::atomic<int> answered[DEVICES] = {};
    std::atomic<bool> stop{false};
    std::vector<std::thread> fleet;
    for (int i = 0; i < DEVICES; ++i) {
        fleet.emplace_back([&, i] {
            Device device(port);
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
    serve.WaitExit(std::chrono::milliseconds(WAIT_MS));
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
    Served serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    EXPECT_NE(serve.err.find("device limit "), std::string::npos) << serve.err;
    Device device(port);
    ASSERT_TRUE(device.Send(Connect("a\r\nb\x1B")));
    ASSERT_EQ(device.Read(4), ACCEPTED);
    serve.Type("devices");
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(std::chrono::milliseconds(WAIT_MS)), 0);
    const std::string text = ReadToEnd(serve.output);
    EXPECT_NE(text.find(" 接收到设备a\\r\\nb\\x1B ["), std::string::npos) << text;
    EXPECT_NE(text.find("\na\\r\\nb\\x1B\t127.0.0.1:"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace jrv::test
