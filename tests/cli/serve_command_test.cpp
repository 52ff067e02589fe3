// Tests of `jrvbench serve`, run as a separate process that the test talks to
// as a device (over 127.0.0.1) and as its operator (on its standard input).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "run_process.h"

extern char** environ;

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;
constexpr int WAIT_MS = 5000;

// A running jrvbench serve with pipes on all three standard streams; the
// streams are read as the test waits for what it expects.
class ServeProcess {
public:
    explicit ServeProcess(std::vector<std::string> arguments) {
        std::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        arguments.insert(arguments.begin(), JRVBENCH_PATH);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, JRVBENCH_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output_, errors_}) {
            if (fd >= 0) close(fd);
        }
    }

    // The port of the "listening on ADDR:PORT" line; 0 when none came.
    int WaitListening() {
        if (!WaitFor(err, "\n")) return 0;
        const size_t colon = err.rfind(':');
        return err.starts_with("listening on ") && colon != std::string::npos ? std::stoi(err.substr(colon + 1)) : 0;
    }
    // Reads both outputs until text appears in the chosen one.
    bool WaitFor(const std::string& stream, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (stream.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(deadline)) return false;
        }
        return true;
    }
    void Type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void TypeWithoutLineEnd(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        close(input_);
        input_ = -1;
    }
    // As `serve | head -1` does once it has its line.
    void CloseOutput() {
        close(output_);
        output_ = -1;
    }
    void Signal(int number) { kill(pid_, number); }
    // The exit status, or -1 when it did not exit normally in time.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (ReadSome(deadline)) {
        }
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 10);  // a safety net: the outputs have closed already
        }
        return -1;
    }

    std::string out;
    std::string err;

private:
    // False when both outputs have ended or the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        pollfd ready[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
        if (output_ < 0 && errors_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(ready, 2, static_cast<int>(left.count())) <= 0) return false;
        int* fds[2] = {&output_, &errors_};
        std::string* texts[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            if (ready[i].revents == 0) continue;
            char chunk[65536];
            const ssize_t got = read(*fds[i], chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<size_t>(got));
            } else {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
};

// A device: blocking socket on 127.0.0.1, reads bounded by a time-out.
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
    void Send(const PacketPtr& packet) {
        const auto bytes = PacketBytes(*packet);
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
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
    bool Closed() { return Read(1).empty(); }
    std::string Where() const {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

Packet Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

PacketPtr SaveData(uint16_t messageNumber) {
    const std::string json = "{\"temperature\":22.5}";
    PacketPtr packet = StartSaveData(static_cast<uint32_t>(json.size() + 2), std::nullopt, messageNumber, SAVE_JSON_FORM2);
    WriteString(*packet, json);
    return packet;
}

TEST(ServeCommandTest, ServesADeviceAndTakesCommandsOnStandardInput) {
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    Device device(port);
    ASSERT_TRUE(device.Connected());

    device.Send(PacketConnectApiKey("D1", "key"));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    device.Send(PacketPing());
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    device.Send(SaveData(258));
    EXPECT_EQ(device.Read(6), (Packet{0x90, 0x04, 0x40, 0x01, 0x02, 0x00}));
    ASSERT_TRUE(serve.WaitFor(serve.out, "成功接收存储数据"));
    // Oldest first, each entry in the log's own form.
    const std::string who = "设备D1 [" + device.Where() + "] -- ";
    const size_t connected = serve.out.find(who + "与服务器连接请求成功\r\n");
    const size_t ping = serve.out.find(who + "成功接收PING数据\r\n0XC0 0X00 \r\n\r\n\r\n");
    ASSERT_NE(connected, std::string::npos) << serve.out;
    ASSERT_NE(ping, std::string::npos) << serve.out;
    EXPECT_LT(connected, ping);
    EXPECT_EQ(serve.out[0], '[');

    serve.Type("devices");
    EXPECT_TRUE(serve.WaitFor(serve.out, "D1\t" + device.Where() + "\n"));

    serve.Type("push D1 abc");
    const Packet command = Bytes(PacketCommandRequest("80c199e2-7da1-596f-aa02-1a5a4e0edc6b", Packet{'a', 'b', 'c'}));
    EXPECT_EQ(device.Read(command.size()), command);
    EXPECT_TRUE(serve.WaitFor(serve.out, " 发送到" + who + "成功下发命令请求"));

    // The empty device ID of a second-method connect request is written "".
    Device second(port);
    second.Send(PacketConnectAuthInfo("project", "auth"));
    EXPECT_EQ(second.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    serve.Type("push \"\" xyz");
    const Packet other = Bytes(PacketCommandRequest("80c199e2-7da1-596f-aa02-1a5a4e0edc6b", Packet{'x', 'y', 'z'}));
    EXPECT_EQ(second.Read(other.size()), other);

    serve.Type("push NOBODY abc");
    EXPECT_TRUE(serve.WaitFor(serve.err, "请先在列表中选择需要发送数据的设备ID!"));

    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
    EXPECT_TRUE(device.Closed());
}

TEST(ServeCommandTest, EndOfInputKeepsServingUntilASignal) {
    for (int number : {SIGTERM, SIGINT}) {
        ServeProcess serve({"serve", "--port", "0", "--encoding", "utf-8"});
        const int port = serve.WaitListening();
        ASSERT_GT(port, 0) << serve.err;
        serve.CloseInput();
        Device device(port);
        device.Send(PacketPing());  // before any connect request: closed with reason 110
        EXPECT_EQ(device.Read(3), (Packet{0x40, 0x01, 0x6E}));
        ASSERT_TRUE(serve.WaitFor(serve.out, "还没有建立连接请求"));
        Device waiting(port);
        ASSERT_TRUE(waiting.Connected());
        serve.Signal(number);
        EXPECT_EQ(serve.WaitExit(), 0) << number;
        EXPECT_TRUE(waiting.Closed());
    }
}

TEST(ServeCommandTest, PortInUseOrOutOfRangeFails) {
    ServeProcess first({"serve", "--port", "0"});
    const int port = first.WaitListening();
    ASSERT_GT(port, 0);
    const ProcessResult taken = RunJrvbench({"serve", "--port", std::to_string(port)}, "quit\n");
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.err.find("创建服务器失败"), std::string::npos) << taken.err;
    EXPECT_EQ(RunJrvbench({"serve", "--port", "70000"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"serve", "--encoding", "latin1"}).exitCode, 2);
}

TEST(ServeCommandTest, ALineLongerThanTheLimitIsRefusedAndSkipped) {
    ServeProcess serve({"serve", "--port", "0"});
    ASSERT_GT(serve.WaitListening(), 0) << serve.err;
    // One line in pieces, well past the limit, then a command that must still work.
    const std::string piece(40000, 'x');
    for (int i = 0; i < 5; ++i) serve.TypeWithoutLineEnd(piece);
    serve.Type("");
    serve.Type(std::string(65536, 'y'));  // at the limit: still a line, just an unknown command
    serve.Type("push NOBODY abc");
    ASSERT_TRUE(serve.WaitFor(serve.err, "请先在列表中选择需要发送数据的设备ID!")) << serve.err.substr(0, 200);
    EXPECT_EQ(serve.err.find('x'), std::string::npos);
    const std::string refusal = "command line longer than 65536 bytes skipped";
    const size_t first = serve.err.find(refusal);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(serve.err.find(refusal, first + 1), std::string::npos);  // once per line
    EXPECT_NE(serve.err.find("unknown command: yyyy"), std::string::npos);
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
}

TEST(ServeCommandTest, NoCommandsLeavesStandardInputUnread) {
    ServeProcess serve({"serve", "--port", "0", "--no-commands"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    serve.Type("quit");
    Device device(port);  // still serving after the quit it never read
    device.Send(PacketConnectApiKey("D1", "key"));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExit(), 0);
}

TEST(ServeCommandTest, AClosedOutputPipeEndsItQuietly) {
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    Device device(port);
    device.Send(PacketConnectApiKey("D1", "key"));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    ASSERT_TRUE(serve.WaitFor(serve.out, "\n"));
    serve.CloseOutput();
    EXPECT_EQ(serve.WaitExit(), 0);
    EXPECT_TRUE(device.Closed());  // the devices are closed on the way out
    EXPECT_EQ(serve.err.find("\n"), serve.err.size() - 1) << serve.err;  // only the listening line
}

}  // namespace
}  // namespace jrv::test
