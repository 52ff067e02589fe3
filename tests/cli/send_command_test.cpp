// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench send` against a peer on 127.0.0.1.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "run_process.h"

namespace jrv {
namespace {

using test::RunJrvbench;

// Limit for a single wait in the peers, not for a whole script; it lets a peer thread end, and so
// be joined, even when the client never connects or falls silent.
constexpr int SAFETY_MS = 10000;

// A listening socket on 127.0.0.1 and one scripted connection, served on its own
// thread while jrvbench runs.
class ScriptedPeer {
public:
    // listening false: bound but not listening, so connections are refused.
    explicit ScriptedPeer(bool listening = true)
        : listener_(listening ? test::LoopbackListener(4) : test::BoundLoopbackSocket()),
          port_(test::LocalPort(listener_)) {}
    ~ScriptedPeer() {
        Join();
        if (connection_ >= 0) close(connection_);
        close(listener_);
    }

    std::string Port() const { return std::to_string(port_); }

    // Waits for the script to end.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    // Accepts one connection and runs script on it.
    void Serve(std::function<void(ScriptedPeer&)> script) {
        thread_ = std::thread([this, script] {
            if (!Readable(listener_)) return;
            connection_ = accept(listener_, nullptr, nullptr);
            if (connection_ >= 0) script(*this);
        });
    }

    std::vector<uint8_t> Read(size_t count) {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count && Readable(connection_)) {
            const ssize_t n = recv(connection_, bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    void Send(std::vector<uint8_t> bytes) { send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Close() {
        close(connection_);
        connection_ = -1;
    }
    // Until the client closes its side.
    void WaitForEnd() {
        uint8_t byte;
        while (Readable(connection_) && recv(connection_, &byte, 1, 0) > 0) {
        }
    }

private:
    static bool Readable(int fd) {
        pollfd polled{fd, POLLIN, 0};
        return poll(&polled, 1, SAFETY_MS) > 0;
    }

    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The final line break adds no empty line, and a '\r' before a line break stays in the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "> [hh:mm:ss.0mmm] " + text, the time masked.
std::string Masked(const std::string& line) {
    // The pattern wants a direction mark and a time at the line's start, with a 0 as the first of
    // four digits after the point. Status lines do not match and come back unchanged.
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
        // Taking both pings before answering fixes the order of the output: the two sent lines
        // come ahead of the received ones.
        received = connection.Read(4);
        connection.Send({0xD0, 0x00, 0x20, 0x02, 0x00, 0x00});  // two answers in one piece
        connection.Close();
    });
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30", "C0 00", "0xc0 0x00"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Sent packets are shown as they were typed, received ones in the uniform 0X form with a
    // trailing space. The answers came in one piece but are listed as two packets, cut by their
    // length bytes.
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
        // Keeps the peer's side open so that the end comes from the client; had the script closed
        // first, the last status would name the server.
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
    const std::string connectListing =
        "第 0 字节 [ 0X20 ] // 消息类型 - 连接设备云响应消息\n"
        "第 1 字节 [ 0X02 ] // 消息长度 - 2\n"
        "第 2 字节 [ 0X00 ] // 标志位 - 后面消息体无授权码\n"
        "第 3 字节 [ 0X00 ] // 返回码 - 连接成功\n";
    const std::string pingListing =
        "第 0 字节 [ 0XD0 ] // 消息类型 - Ping响应消息\n"
        "第 1 字节 [ 0X00 ] // 消息长度 - 0\n";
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
    EXPECT_EQ(result.err.rfind("jrvbench: send: the server announced a packet of 1025 bytes, more than --max-packet 1024\n", 0), 0u)
        << result.err;
    peer.Join();
}

TEST(SendCommand, FailedConnectionExitsWithOne) {
    // The socket keeps its port bound without listening, so the refusal is certain and no other
    // program can take the port meanwhile.
    ScriptedPeer refusing(false);
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", refusing.Port(), "C0 00"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "连接状态：socket连接失败\n");
}

TEST(SendCommand, BadHexOrCommandLineIsAUsageError) {
    const auto badHex = RunJrvbench({"send", "--host", "127.0.0.1", "C0 00", "C0 0"});
    EXPECT_EQ(badHex.exitCode, 2);
    EXPECT_EQ(badHex.out, "");
    EXPECT_EQ(badHex.err, "jrvbench: send: 十六进制字符串不符合规则!\n");

    EXPECT_EQ(RunJrvbench({"send", "--host", "127.0.0.1"}).exitCode, 2);               // no packet
    EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--wait", "-1", "C0 00"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--encoding", "latin1", "C0 00"}).exitCode, 2);
    for (const char* size : {"", "1X", "-1", "1.5M", "257M", "99999999999999999999"}) {
        EXPECT_EQ(RunJrvbench({"send", "--host", "h", "--max-packet", size, "C0 00"}).exitCode, 2) << size;
    }
}

// Connections that can never be accepted: the one-place queue of a listener
// with backlog 0 is taken, so further connects wait for their time-out.
class FullListener {
public:
    FullListener() {
        listener_ = test::LoopbackListener(0);
        port_ = test::LocalPort(listener_);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            test::ConnectLoopback(filler, port_);
        }
    }
    ~FullListener() {
        for (int filler : fillers_) close(filler);
        close(listener_);
    }
    std::string Port() const { return std::to_string(port_); }

private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    int port_ = 0;
};

TEST(SendCommand, AFailedConnectionSaysWhyOnStandardError) {
    ScriptedPeer refusing(false);
    const auto refused = RunJrvbench({"send", "--host", "127.0.0.1", "--port", refusing.Port(), "C0 00"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "连接状态：socket连接失败\n");  // the status line stays as it was
    EXPECT_EQ(refused.err, "jrvbench: send: cannot connect to 127.0.0.1:" + refusing.Port() + ": Connection refused\n");

    FullListener full;
    const auto late = RunJrvbench(
        {"send", "--host", "127.0.0.1", "--port", full.Port(), "--connect-timeout", "0.3", "C0 00"});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_EQ(late.err, "jrvbench: send: cannot connect to 127.0.0.1:" + full.Port() + ": timed out after 300 ms\n");

    // Whether a resolver answers or not, the reason names the host.
    const auto unknown =
        RunJrvbench({"send", "--host", "nosuch.invalid", "--port", "876", "--connect-timeout", "5", "C0 00"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err, ::testing::AnyOf(::testing::HasSubstr("nosuch.invalid:876: host not found"),
                                              ::testing::HasSubstr("nosuch.invalid:876: cannot resolve"),
                                              ::testing::HasSubstr("nosuch.invalid:876: timed out")));
}

TEST(SendCommand, PortsWaitsAndTimeOutsOutsideTheirRangeAreUsageErrors) {
    // Ports 0 and 65536 lie just outside the usable range and 86401 is one second more than a day.
    // "nan" and "inf" parse as numbers in many readers, and "2s" has text after a number, so these
    // need a refusal of their own.
    const std::vector<std::vector<std::string>> wrong = {
        {"--port", "0"},           {"--port", "65536"},       {"--port", "-1"},
        {"--wait", "1e10"},        {"--wait", "1e308"},       {"--wait", "nan"},
        {"--wait", "inf"},         {"--wait", "86401"},       {"--wait", "2s"},
        {"--connect-timeout", "0"}, {"--connect-timeout", "nan"}, {"--connect-timeout", "1e9"},
    };
    // The host and the packet are good, so the option is the sole reason for status 2; the empty
    // output shows that no connection was tried.
    for (const auto& option : wrong) {
        std::vector<std::string> args{"send", "--host", "127.0.0.1"};
        args.insert(args.end(), option.begin(), option.end());
        args.push_back("C0 00");
        const auto result = RunJrvbench(args);
        EXPECT_EQ(result.exitCode, 2) << option[0] << " " << option[1];
        EXPECT_EQ(result.out, "") << option[0] << " " << option[1];
    }
}

TEST(SendCommand, ABracketedIpv6AddressIsTheAddress) {
    const int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Machines without IPv6 fail at one of these steps; the test is then skipped, since the fault
    // is not in jrvbench.
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(probe, 4) != 0) {
        if (probe >= 0) close(probe);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread peer([probe] {
        pollfd ready{probe, POLLIN, 0};
        // Returning on a time-out lets the join below finish when jrvbench never connects.
        if (poll(&ready, 1, SAFETY_MS) <= 0) return;
        const int connection = accept(probe, nullptr, nullptr);
        uint8_t ping[2];
        // MSG_WAITALL waits for both bytes of the ping. The answer's second byte is zero, so its
        // length is given as 2 and not taken from the string.
        if (recv(connection, ping, 2, MSG_WAITALL) == 2) send(connection, "\xD0\x00", 2, MSG_NOSIGNAL);
        close(connection);
    });
    const auto result = RunJrvbench(
        {"send", "--host", "[::1]", "--port", std::to_string(ntohs(address.sin6_port)), "--wait", "30", "C0 00"});
    // The thread still uses probe until it ends, so the join has to come before the close.
    peer.join();
    close(probe);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(MaskedLines(result.out), ::testing::Contains("< [T] 0XD0 0X00 "));
}

// One run against a scripted server: answer is sent in one piece, each entry of expect becomes an
// --expect option, and err must equal the whole of standard error.
struct AnswerCase {
    const char* name;
    std::vector<uint8_t> answer;
    std::vector<std::string> expect;
    int exitCode;
    std::string err;
};

TEST(SendCommand, ExitStatusJudgesTheAnswers) {
    const AnswerCase cases[] = {
        {"accepted", {0x20, 0x02, 0x00, 0x00}, {}, 0, ""},
        {"refused", {0x20, 0x02, 0x00, 0x05}, {}, 3, ""},
        {"as expected", {0x20, 0x02, 0x00, 0x00, 0xD0, 0x00}, {"20 02 00 00", "0XD0 0X00"}, 0, ""},
        {"an expected refusal", {0x20, 0x02, 0x00, 0x05}, {"20020005"}, 0, ""},
        {"second differs",
         {0x20, 0x02, 0x00, 0x00, 0xD0, 0x01, 0x00},
         {"20 02 00 00", "D0 00"},
         4,
         "jrvbench: send: answer 2 differs\nexpected: 0XD0 0X00 \nreceived: 0XD0 0X01 0X00 \n"},
        {"one missing",
         {0x20, 0x02, 0x00, 0x00},
         {"20 02 00 00", "D0 00"},
         4,
         "jrvbench: send: answer 2 is missing\nexpected: 0XD0 0X00 \nreceived: nothing\n"},
    };
    for (const AnswerCase& c : cases) {
        ScriptedPeer peer;
        peer.Serve([&c](ScriptedPeer& connection) {
            connection.Read(4);
            connection.Send(c.answer);
            connection.Close();
        });
        std::vector<std::string> args{"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30"};
        for (const std::string& expected : c.expect) {
            args.push_back("--expect");
            args.push_back(expected);
        }
        args.insert(args.end(), {"C0 00", "C0 00"});
        const auto result = RunJrvbench(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out << result.err;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
    EXPECT_EQ(RunJrvbench({"send", "--host", "127.0.0.1", "--expect", "2", "C0 00"}).exitCode, 2);  // not hex
}

TEST(SendCommand, DashReadsOnePacketPerLineFromStandardInput) {
    ScriptedPeer peer;
    std::vector<uint8_t> received;
    peer.Serve([&](ScriptedPeer& connection) {
        // Three packets of two bytes: two from standard input and one from the command line.
        received = connection.Read(6);
        connection.Close();
    });
    // "-" is replaced by the packets read, in its own place among the arguments, so D0 00 goes
    // last. The '\r' of the first line is dropped, and the empty line and the line of blanks give
    // no packet.
    const auto result =
        RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30", "-", "D0 00"},
                    "C0 00\r\n\n  \n0XC0 0X00\n");
    peer.Join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(MaskedLines(result.out),
                ElementsAre("连接状态：socket连接成功", "> [T] C0 00", "> [T] 0XC0 0X00", "> [T] D0 00",
                            "连接状态：连接断开 - 服务端主动断开"));
    EXPECT_EQ(received, (std::vector<uint8_t>{0xC0, 0x00, 0xC0, 0x00, 0xD0, 0x00}));
}

TEST(SendCommand, DecodedListingsEndLinesWithLfUnlessCrLfIsAsked) {
    for (const bool crlf : {false, true}) {
        ScriptedPeer peer;
        peer.Serve([](ScriptedPeer& connection) {
            connection.Read(2);
            connection.Send({0xD0, 0x00});
            connection.Close();
        });
        // There is no --wait here; the peer's close ends the run.
        std::vector<std::string> args{"send", "--host", "127.0.0.1", "--port", peer.Port(), "--decode"};
        if (crlf) args.push_back("--crlf");
        args.push_back("C0 00");
        const auto result = RunJrvbench(args);
        const std::string listing = "第 0 字节 [ 0XD0 ] // 消息类型 - Ping响应消息";
        // For plain LF the start of the next listing line is searched for as well, which proves
        // that a bare '\n' separates the two.
        EXPECT_NE(result.out.find(listing + (crlf ? "\r\n" : "\n第")), std::string::npos) << result.out;
        // Without --crlf there must be no '\r' in the whole output, status lines included; with
        // it, one is enough here.
        EXPECT_EQ(result.out.find('\r') != std::string::npos, crlf);
    }
}

// The arguments are one stream of hex text, cut into packets by their length
// fields as a receiver cuts a connection; a packet made of whole arguments
// keeps their text on its "> " line.
TEST(SendCommand, ArgumentsAreOneStreamCutIntoPacketsByTheirLengths) {
    const std::string connect = "10 0F 00 03 4A 52 56 01 40 01 2C 00 01 64 00 01 6B";  // device "d", key "k"
    const std::string save = "80 05 00 05 00 01 78";                                  // type 5, data "x"
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> sent;
        size_t bytes;
    };
    const Case cases[] = {
        {"a ping in two arguments", {"C0", "00"}, {"> [T] C0 00"}, 2},
        {"the translator's text pasted unquoted", {"0XC0", "0X00"}, {"> [T] 0XC0 0X00"}, 2},
        {"three packets from three", {connect, "C0 00", save}, {"> [T] " + connect, "> [T] C0 00", "> [T] " + save}, 26},
        {"packets that end inside arguments", {"C0 00 C0", "00"}, {"> [T] 0XC0 0X00 ", "> [T] 0XC0 0X00 "}, 4},
        {"a digit the next argument completes", {"C", "000"}, {"> [T] 0XC0 0X00 "}, 2},
        {"--raw: one argument, one write", {"--raw", "C0", "00"}, {"> [T] C0", "> [T] 00"}, 2},
        {"--raw sends a cut packet", {"--raw", "30 03 00"}, {"> [T] 30 03 00"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        std::vector<uint8_t> received;
        peer.Serve([&](ScriptedPeer& connection) {
            received = connection.Read(c.bytes);
            connection.Close();
        });
        std::vector<std::string> args{"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = RunJrvbench(args);
        peer.Join();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> expected{"连接状态：socket连接成功"};
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
        expected.push_back("连接状态：连接断开 - 服务端主动断开");
        EXPECT_EQ(MaskedLines(result.out), expected);
        EXPECT_EQ(received.size(), c.bytes);
    }
}

TEST(SendCommand, HexThatEndsInsideAPacketIsRefusedBeforeConnecting) {
    ScriptedPeer refusing(false);  // a connect would fail with exit 1 and a status line
    const std::string tail = "; --raw sends each argument as it is\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"C0"}, "the hex text ends inside a packet (the one from byte 0 of 1)" + tail},
        {{"C0 00", "30 03 00"}, "the hex text ends inside a packet (the one from byte 2 of 5)" + tail},
        {{"C0 80 80 80 80 01"}, "the packet from byte 0 of 6 has a length field longer than four bytes" + tail},
    };
    for (const auto& [hex, err] : cases) {
        std::vector<std::string> args{"send", "--host", "127.0.0.1", "--port", refusing.Port()};
        args.insert(args.end(), hex.begin(), hex.end());
        const auto result = RunJrvbench(args);
        EXPECT_EQ(result.exitCode, 2) << err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "jrvbench: send: " + err);
    }
}

TEST(SendCommand, TheHostIsLocalhostUnlessGiven) {
    ScriptedPeer peer;
    peer.Serve([](ScriptedPeer& connection) {
        connection.Read(2);
        connection.Send({0xD0, 0x00});
        connection.Close();
    });
    const auto result = RunJrvbench({"send", "--port", peer.Port(), "--wait", "30", "C0 00"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(MaskedLines(result.out), ElementsAre("连接状态：socket连接成功", "> [T] C0 00", "< [T] 0XD0 0X00 ",
                                                     "连接状态：连接断开 - 服务端主动断开"));
}

// Received lines go out a block at a time: many packets of one receive keep
// their order and their line each.
TEST(SendCommand, EveryPacketOfALargeReceiveHasItsLineInOrder) {
    constexpr size_t PINGS = 20000;
    ScriptedPeer peer;
    peer.Serve([](ScriptedPeer& connection) {
        connection.Read(2);
        std::vector<uint8_t> answers;
        for (size_t i = 0; i < PINGS; ++i) answers.insert(answers.end(), {0xD0, 0x00});
        answers.insert(answers.end(), {0x20, 0x02, 0x00, 0x00});  // the last one tells the end
        connection.Send(answers);
        connection.Close();
    });
    const auto result = RunJrvbench({"send", "--host", "127.0.0.1", "--port", peer.Port(), "--wait", "30", "C0 00"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = MaskedLines(result.out);
    ASSERT_EQ(lines.size(), PINGS + 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "< [T] 0XD0 0X00 "), static_cast<std::ptrdiff_t>(PINGS));
    EXPECT_EQ(lines[PINGS + 2], "< [T] 0X20 0X02 0X00 0X00 ");
    EXPECT_EQ(lines.back(), "连接状态：连接断开 - 服务端主动断开");
}

}  // namespace
}  // namespace jrv
