// Tests of `jrvbench send` against a peer on 127.0.0.1.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"

namespace jrv {
namespace {

using test::RunJrvbench;

constexpr int SAFETY_MS = 10000;

// A listening socket on 127.0.0.1 and one scripted connection, served on its own
// thread while jrvbench runs.
class ScriptedPeer {
public:
    // listening false: bound but not listening, so connections are refused.
    explicit ScriptedPeer(bool listening = true) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening) listen(m_listener, 4);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ScriptedPeer() {
        Join();
        if (m_connection >= 0) close(m_connection);
        close(m_listener);
    }

    std::string Port() const { return std::to_string(m_port); }

    // Waits for the script to end.
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

    // Accepts one connection and runs script on it.
    void Serve(std::function<void(ScriptedPeer&)> script) {
        m_thread = std::thread([this, script] {
            if (!Readable(m_listener)) return;
            m_connection = accept(m_listener, nullptr, nullptr);
            if (m_connection >= 0) script(*this);
        });
    }

    std::vector<uint8_t> Read(size_t count) {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count && Readable(m_connection)) {
            const ssize_t n = recv(m_connection, bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    void Send(std::vector<uint8_t> bytes) { send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Close() {
        close(m_connection);
        m_connection = -1;
    }
    // Until the client closes its side.
    void WaitForEnd() {
        uint8_t byte;
        while (Readable(m_connection) && recv(m_connection, &byte, 1, 0) > 0) {
        }
    }

private:
    static bool Readable(int fd) {
        pollfd polled{fd, POLLIN, 0};
        return poll(&polled, 1, SAFETY_MS) > 0;
    }

    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
    std::thread m_thread;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "> [hh:mm:ss.0mmm] " + text, the time masked.
std::string Masked(const std::string& line) {
    static const std::regex STAMP(R"(^([<>]) \[\d\d:\d\d:\d\d\.0\d\d\d\] )");
    return std::regex_replace(line, STAMP, "$1 [T] ");
}

std::vector<std::string> MaskedLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    for (std::string& line : lines) line = Masked(line);
    return lines;
}

using ::testing::ElementsAre;

TEST(SendCommand, PrintsStatusesSentAndReceivedPacketsUntilTheServerCloses) {
    ScriptedPeer peer;
    std::vector<uint8_t> received;
    peer.Serve([&](ScriptedPeer& connection) {
        received = connection.Read(4);
        connection.Send({0xD0, 0x00, 0x20, 0x02, 0x00, 0x00});  // two answers in one piece
        connection.Close();
    });
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30", "C0 00", "0xc0 0x00"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(MaskedLines(result.out),
                ElementsAre("连接状态：socket连接成功", "> [T] C0 00", "> [T] 0xc0 0x00", "< [T] 0XD0 0X00 ",
                            "< [T] 0X20 0X02 0X00 0X00 ", "连接状态：连接断开 - 服务端主动断开"));
    peer.Join();
    EXPECT_EQ(received, (std::vector<uint8_t>{0xC0, 0x00, 0xC0, 0x00}));
}

TEST(SendCommand, DisconnectsWhenTheWaitIsOver) {
    ScriptedPeer peer;
    peer.Serve([](ScriptedPeer& connection) {
        connection.Read(2);
        connection.WaitForEnd();
    });
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "0", "C000"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(MaskedLines(result.out),
                ElementsAre("连接状态：socket连接成功", "> [T] C000", "连接状态：客户端主动断开连接"));
}

TEST(SendCommand, DecodePrintsTheListingOfEachReceivedPacket) {
    ScriptedPeer peer;
    peer.Serve([](ScriptedPeer& connection) {
        connection.Read(2);
        connection.Send({0x20, 0x02, 0x00, 0x00, 0xD0, 0x00});
        connection.Close();
    });
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--decode", "C0 00"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string connectListing = RunJrvbench({"decode", "20 02 00 00"}).out;
    const std::string pingListing = RunJrvbench({"decode", "D0 00"}).out;
    ASSERT_FALSE(connectListing.empty());
    const std::string out = std::regex_replace(result.out, std::regex(R"(\[\d\d:\d\d:\d\d\.0\d\d\d\])"), "[T]");
    EXPECT_EQ(out, "连接状态：socket连接成功\n> [T] C0 00\n< [T] 0X20 0X02 0X00 0X00 \n" + connectListing +
                       "< [T] 0XD0 0X00 \n" + pingListing + "连接状态：连接断开 - 服务端主动断开\n");
}

TEST(SendCommand, PacketAboveMaxPacketIsReportedAndClosesTheConnection) {
    ScriptedPeer peer;
    peer.Serve([](ScriptedPeer& connection) {
        connection.Read(2);
        // D0 00 is taken; the next announces 1 + 2 + 1022 = 1025 bytes, one above 1K.
        connection.Send({0xD0, 0x00, 0x80, 0xFE, 0x07, 0x00});
        connection.WaitForEnd();
    });
    const auto result =
        RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--max-packet", "1K", "--wait", "30", "C0 00"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(MaskedLines(result.out), ElementsAre("连接状态：socket连接成功", "> [T] C0 00", "< [T] 0XD0 0X00 ",
                                                     "连接状态：连接断开 - 报文长度超过上限"));
    EXPECT_EQ(result.err, "send: the server announced a packet of 1025 bytes, more than --max-packet 1024\n");
    peer.Join();
}

TEST(SendCommand, FailedConnectionExitsWithOne) {
    ScriptedPeer refusing(false);
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", refusing.Port(), "C0 00"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "连接状态：socket连接失败\n");
}

TEST(SendCommand, BadHexOrCommandLineIsAUsageError) {
    const auto badHex = RunJrvbench({"send", "--host", "127.0.0.1", "C0 00", "C0 0"});
    EXPECT_EQ(badHex.exitCode, 2);
    EXPECT_EQ(badHex.out, "");
    EXPECT_EQ(badHex.err, "十六进制字符串不符合规则!\n");

    EXPECT_EQ(RunJrvbench({"send", "C0 00"}).exitCode, 2);                              // no host
    EXPECT_EQ(RunJrvbench({"send", "--host", "127.0.0.1"}).exitCode, 2);               // no packet
    EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--wait", "-1", "C0 00"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--encoding", "latin1", "C0 00"}).exitCode, 2);
    for (const char* size : {"", "1X", "-1", "1.5M", "257M", "99999999999999999999"}) {
        EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--max-packet", size, "C0 00"}).exitCode, 2) << size;
    }
}

}  // namespace
}  // namespace jrv
