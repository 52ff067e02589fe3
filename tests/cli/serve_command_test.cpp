// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench serve`, run as a separate process that the test talks to
// as a device (over 127.0.0.1) and as its operator (on its standard input).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "run_process.h"
#include "serve_process.h"
#include "server/tcp_socket.h"
#include "loopback.h"
#include "packets.h"
#include "codec/hex_text.h"
#include "test_device.h"

// Runs the server program as a child process and checks it from outside: the bytes a device gets
// back, the text on its two output streams and its exit code. A typical test starts it on port 0,
// waits for the port it really got, lets devices exchange packets, then ends it with "quit" or a
// signal. Log entries and device rows are looked for on standard output, start-up lines and
// refusals on standard error. Packets and text travel on separate channels, so a test waits for
// the text it needs before it searches the collected output. Starts that must fail go through a
// one-shot run instead, where exit code 1 means the port could not be opened and 2 a refused
// option value.
extern char** environ;

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;
constexpr int WAIT_MS = 5000;

// Copies the bytes into a vector of its own, so the result can be kept and compared after a packet
// built just for the call is gone.
Packet Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

PacketPtr SaveData(uint16_t messageNumber) {
    const std::string json = "{\"temperature\":22.5}";
    // The announced size is the 20 bytes of text plus 2, so 22, and has to agree with what
    // WriteString adds to the packet. A longer text needs no other change, as the size follows it.
    PacketPtr packet = StartSaveData(static_cast<uint32_t>(json.size() + 2), std::nullopt, messageNumber, SAVE_JSON_FORM2);
    WriteString(*packet, json);
    return packet;
}

TEST(ServeCommandTest, ServesADeviceAndTakesCommandsOnStandardInput) {
    // Port 0 lets the system pick a free port, so tests can run side by side; WaitListening then
    // gives the real one.
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    TestDevice device(port);
    ASSERT_TRUE(device.Connected());

    ASSERT_TRUE(device.Send(Bytes(PacketConnectApiKey("D1", "key"))));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    ASSERT_TRUE(device.Send(Bytes(PacketPing())));
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    // 258 is 0x0102, so the two number bytes of the answer differ and a swapped byte order would
    // show in the next check.
    ASSERT_TRUE(device.Send(Bytes(SaveData(258))));
    EXPECT_EQ(device.Read(6), (Packet{0x90, 0x04, 0x40, 0x01, 0x02, 0x00}));
    // The six answer bytes can arrive before the log text does. Entries come oldest first, so once
    // the save's entry is here the connect and ping entries searched below are here too.
    ASSERT_TRUE(serve.WaitFor(serve.out, "成功接收存储数据"));
    // Oldest first, each entry in the log's own form.
    const std::string who = "设备D1 [" + device.Where() + "] -- ";
    const size_t connected = serve.out.find(who + "与服务器连接请求成功\r\n");
    const size_t ping = serve.out.find(who + "成功接收PING数据\r\n0XC0 0X00 \r\n\r\n\r\n");
    ASSERT_NE(connected, std::string::npos) << serve.out;
    ASSERT_NE(ping, std::string::npos) << serve.out;
    EXPECT_LT(connected, ping);
    // The very first character belongs to a log entry: nothing else may be printed on standard
    // output before it.
    EXPECT_EQ(serve.out[0], '[');

    serve.Type("devices");
    EXPECT_TRUE(serve.WaitFor(serve.out, "D1\t" + device.Where() + "\n"));

    serve.Type("push D1 abc");
    // Both pushes in this test expect the same fixed request ID, which is what allows a
    // byte-for-byte comparison with a packet built here.
    const Packet command = Bytes(PacketCommandRequest("80c199e2-7da1-596f-aa02-1a5a4e0edc6b", Packet{'a', 'b', 'c'}));
    EXPECT_EQ(device.Read(command.size()), command);
    EXPECT_TRUE(serve.WaitFor(serve.out, " 发送到" + who + "成功下发命令请求"));

    // The empty device ID of a second-method connect request is written "".
    TestDevice second(port);
    ASSERT_TRUE(second.Send(Bytes(PacketConnectAuthInfo("project", "auth"))));
    EXPECT_EQ(second.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    serve.Type("push \"\" xyz");
    const Packet other = Bytes(PacketCommandRequest("80c199e2-7da1-596f-aa02-1a5a4e0edc6b", Packet{'x', 'y', 'z'}));
    EXPECT_EQ(second.Read(other.size()), other);

    // A push to an ID that is not connected is refused on standard error, and the server goes on
    // to take the next command.
    serve.Type("push NOBODY abc");
    EXPECT_TRUE(serve.WaitFor(serve.err, "请先在列表中选择需要发送数据的设备ID!"));

    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
    // Quitting ends the device's connection, with no bytes left over beyond the answers already
    // read.
    EXPECT_EQ(device.ReadToEnd(), std::optional(Packet{}));
}

TEST(ServeCommandTest, EndOfInputKeepsServingUntilASignal) {
    // Each signal ends the process, so each gets a fresh server.
    for (int number : {SIGTERM, SIGINT}) {
        ServeProcess serve({"serve", "--port", "0", "--encoding", "utf-8"});
        const int port = serve.WaitListening();
        ASSERT_GT(port, 0) << serve.err;
        // Closed before any device connects, so all that follows shows a server that outlived the
        // end of its input.
        serve.CloseInput();
        TestDevice device(port);
        ASSERT_TRUE(device.Send(Bytes(PacketPing())));  // before any connect request: closed with reason 110
        EXPECT_EQ(device.Read(3), (Packet{0x40, 0x01, 0x6E}));
        ASSERT_TRUE(serve.WaitFor(serve.out, "还没有建立连接请求"));
        // The first connection was closed by the server, so a second, idle one is needed to see
        // that a stop closes open connections as well.
        TestDevice waiting(port);
        ASSERT_TRUE(waiting.Connected());
        serve.Signal(number);
        EXPECT_EQ(serve.WaitExit(), 0) << number;
        EXPECT_EQ(waiting.ReadToEnd(), std::optional(Packet{}));
    }
}

TEST(ServeCommandTest, PortInUseOrOutOfRangeFails) {
    ServeProcess first({"serve", "--port", "0"});
    const int port = first.WaitListening();
    ASSERT_GT(port, 0);
    // The first server still holds the port. The "quit" on standard input is there so that a run
    // that wrongly got the port would end instead of hanging the test.
    const ProcessResult taken = RunJrvbench({"serve", "--port", std::to_string(port)}, "quit\n");
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.err.find("创建服务器失败"), std::string::npos) << taken.err;
    // 70000 is above 65535, the highest port; a bad value gives 2, unlike the 1 of a port that is
    // taken.
    EXPECT_EQ(RunJrvbench({"serve", "--port", "70000"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"serve", "--encoding", "latin1"}).exitCode, 2);
}

// The live figures as a scraper reads them: what the devices did, counted.
TEST(ServeCommandTest, MetricsCountWhatTheDevicesDid) {
    ServeProcess serve({"serve", "--port", "0", "--metrics", "127.0.0.1:0", "--no-commands"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    ASSERT_TRUE(serve.WaitFor(serve.err, "metrics on port "));
    ASSERT_TRUE(serve.WaitFor(serve.err, "\n"));  // the whole line
    // 16 is the length of "metrics on port ", so the number starts right there, and stoi stops at
    // the first character that is not a digit.
    const size_t at = serve.err.find("metrics on port ") + 16;
    const int metricsPort = std::stoi(serve.err.substr(at));
    {
        TestDevice device(port);
        ASSERT_TRUE(device.Send(Bytes(PacketConnectApiKey("D1", "key"))));
        EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(device.Send(Bytes(PacketPing())));
            EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
        }
        TestDevice early(port);
        ASSERT_TRUE(early.Send(Bytes(PacketPing())));  // before any connect request: closed
        // Reading to the end checks that the three closing bytes are all this device gets.
        EXPECT_EQ(early.ReadToEnd(), std::optional(Packet{0x40, 0x01, 0x6E}));
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(metricsPort);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string answer;
    char chunk[4096];
    // Reads until the server ends the connection. There is no timeout and no look at a content
    // length, so this relies on the server closing after one answer.
    for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<size_t>(n));
    close(fd);
    // The pings are 3 from the first device and 1 from the early one. The 4 answers are one
    // connect and three pings; the closing packet is not among them, yet its bytes are: 4 + 3 * 2
    // + 3 = 13 sent. Received are 4 pings of 2 bytes and a connect of 20, so 28. A change to the
    // ID or key above changes that sum. The line end in each string keeps 1 from matching 10.
    for (const char* line : {"jrvbench_serve_packets_received_total{type=\"connect\"} 1\n",
                             "jrvbench_serve_packets_received_total{type=\"ping\"} 4\n",
                             "jrvbench_serve_answers_total 4\n", "jrvbench_serve_devices_closed_total 1\n",
                             "jrvbench_serve_received_bytes_total 28\n", "jrvbench_serve_sent_bytes_total 13\n"}) {
        EXPECT_NE(answer.find(line), std::string::npos) << line << answer;
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExit(), 0);
}

// A user without the right to a low port is told why and what to do instead.
TEST(ServeCommandTest, APrivilegedPortNamesTheWayOut) {
    std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int unprivileged = 1024;
    // If the file cannot be opened the value stays 1024, the usual Linux boundary.
    start >> unprivileged;
    if (unprivileged <= 876) GTEST_SKIP() << "port 876 needs no privilege on this machine";
    ProcessResult result;
    if (geteuid() == 0) {
        // As root, the server runs as nobody, as an ordinary user would.
        const std::vector<std::string> nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                                                 JRVBENCH_PATH};
        // Two copies of the same prefix, each with its own arguments after the program's path.
        std::vector<std::string> version = nobody, serve = nobody;
        version.push_back("--version");
        // A trial run first, so that a missing setpriv or a build directory closed to other users
        // skips the test instead of looking like a wrong message.
        if (RunProgram("setpriv", version).exitCode != 0) GTEST_SKIP() << "nobody cannot run the built program here";
        serve.insert(serve.end(), {"serve", "--port", "876"});
        result = RunProgram("setpriv", serve, "quit\n");
    } else {
        result = RunJrvbench({"serve", "--port", "876"}, "quit\n");
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("创建服务器失败: 端口 876 需要特权 (root 或 CAP_NET_BIND_SERVICE); 可改用 --port 8760, "
                              "或 --port 0 由系统选择端口\n"),
              std::string::npos)
        << result.err;
}

// --max-packet reads sizes as send's does: 1K is 1024 bytes, so a device
// announcing 1025 is closed and one of 1024 is taken.
TEST(ServeCommandTest, MaxPacketTakesASizeWithSuffix) {
    ServeProcess serve({"serve", "--port", "0", "--max-packet", "1K"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    TestDevice fits(port);
    // The length is in groups of seven bits, lowest first: 0xFD gives 125 and 0x07 gives 7 * 128 =
    // 896, together 1021. With 0xFE it is 1022. Only these three bytes are sent, so the server has
    // to decide by the announced length, without waiting for the body.
    ASSERT_TRUE(fits.Send(Packet{0x30, 0xFD, 0x07}));  // 1 + 2 + 1021 bytes announced
    TestDevice tooLong(port);
    ASSERT_TRUE(tooLong.Send(Packet{0x30, 0xFE, 0x07}));  // 1 + 2 + 1022
    const std::string closed = "连接断开 - 数据包长度超过上限";
    EXPECT_TRUE(serve.WaitFor(serve.out, closed)) << serve.out;
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
    // First and last match are the same, so there is exactly one. Looking after the exit also
    // catches an entry that came late.
    EXPECT_EQ(serve.out.find(closed), serve.out.rfind(closed)) << serve.out;  // the one that fits stayed

    // An unknown suffix, a size too small, a negative one, a fraction, one too large and one that
    // does not fit 64 bits.
    for (const char* size : {"1X", "1", "-1", "1.5M", "257M", "99999999999999999999"}) {
        EXPECT_EQ(RunJrvbench({"serve", "--port", "0", "--max-packet", size}, "quit\n").exitCode, 2) << size;
    }
}

// A large save's entry and its forward image's show at most the limit's bytes
// as hex text and say how many they left out; without the option, all of it.
TEST(ServeCommandTest, LogDataLimitCutsTheHexTextOfLargePackets) {
    constexpr size_t LIMIT = 4096;
    const Packet save = BinarySave(7, size_t{128} << 10, "T1");  // large: made by the packet worker
    const Packet shown(save.begin(), save.begin() + LIMIT);
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "--log-data-limit 4096" : "no limit");
        std::vector<std::string> arguments{"serve", "--port", "0"};
        if (limited) arguments.insert(arguments.end(), {"--log-data-limit", std::to_string(LIMIT)});
        ServeProcess serve(arguments);
        const int port = serve.WaitListening();
        ASSERT_GT(port, 0) << serve.err;
        TestDevice device(port);
        ASSERT_TRUE(device.Send(ConnectPacket("D1")));
        EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
        ASSERT_TRUE(device.Send(save));
        EXPECT_EQ(device.Read(6).size(), 6u);
        const std::string forwarded = " 发送到设备T1\r\n";
        // Each entry ends with three line ends in a row, so three of these mean that all three
        // entries are complete.
        ASSERT_TRUE(serve.WaitForCount(serve.out, "\r\n\r\n\r\n", 3));  // the connect, the image, the save
        const std::string line = " 接收到设备D1 [" + device.Where() + "] -- 成功接收存储数据\r\n";
        const size_t at = serve.out.find(line);
        ASSERT_NE(at, std::string::npos);
        // The 6 takes in the closing line ends, so the comparison below covers the entry to its
        // last character.
        const std::string entry = serve.out.substr(at, serve.out.find("\r\n\r\n\r\n", at) + 6 - at);
        const size_t imageAt = serve.out.find(forwarded);
        ASSERT_NE(imageAt, std::string::npos);
        const std::string image = serve.out.substr(imageAt, serve.out.find("\r\n\r\n\r\n", imageAt) + 6 - imageAt);
        if (!limited) {
            EXPECT_EQ(entry, line + BytesToHexText(save) + "\r\n\r\n\r\n");
            // Each byte is written as five characters, such as "0XC0 ", so a full image is longer
            // than five times the save.
            EXPECT_GT(image.size(), 5 * save.size());
        } else {
            EXPECT_EQ(entry, line + BytesToHexText(shown) + "(其余" + std::to_string(save.size() - LIMIT) +
                                 "字节未显示)\r\n\r\n\r\n");
            // 5 * 4096 = 20480 characters of hex text; the 100 leaves room for the heading, the
            // note on what was left out and the line ends.
            EXPECT_LT(image.size(), 5 * LIMIT + 100);
            EXPECT_NE(image.find("字节未显示)\r\n\r\n\r\n"), std::string::npos);
        }
        serve.Type("quit");
        EXPECT_EQ(serve.WaitExit(), 0);
    }
    EXPECT_EQ(RunJrvbench({"serve", "--port", "0", "--log-data-limit", "0"}, "quit\n").exitCode, 2);
}

TEST(ServeCommandTest, ALineLongerThanTheLimitIsRefusedAndSkipped) {
    ServeProcess serve({"serve", "--port", "0"});
    ASSERT_GT(serve.WaitListening(), 0) << serve.err;
    // One line in pieces, well past the limit, then a command that must still work.
    const std::string piece(40000, 'x');
    // 5 * 40000 = 200000 bytes without a line end, about three times the limit of 65536. The empty
    // Type below then ends that line.
    for (int i = 0; i < 5; ++i) serve.TypeWithoutLineEnd(piece);
    serve.Type("");
    serve.Type(std::string(65536, 'y'));  // at the limit: still a line, just an unknown command
    serve.Type("push NOBODY abc");
    // Lines are handled in order, so the answer to the last one means the two before it are done.
    ASSERT_TRUE(serve.WaitFor(serve.err, "请先在列表中选择需要发送数据的设备ID!")) << serve.err.substr(0, 200);
    // The refused text is neither echoed nor has its tail taken for a command. The check holds
    // only as long as no other message on standard error contains this letter.
    EXPECT_EQ(serve.err.find('x'), std::string::npos);
    const std::string refusal = "command line longer than 65536 bytes skipped";
    const size_t first = serve.err.find(refusal);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(serve.err.find(refusal, first + 1), std::string::npos);  // once per line
    EXPECT_NE(serve.err.find("unknown command: yyyy"), std::string::npos);
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);
}

// Under Debian's default soft open-file limit the raise makes room for every
// device beside what the network threads keep: one thread per CPU it may run
// on (four under taskset), or as many as asked.
TEST(ServeCommandTest, TheDeviceLimitStaysWholeUnderTheDefaultSoftFileLimit) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < 8192) GTEST_SKIP() << "the hard open-file limit leaves no room";
    // The shell lowers its own soft limit, then exec puts taskset and in turn the server in its
    // place, so the signal below reaches the server itself. The path given after the script
    // becomes $0 and the further arguments "$@".
    const std::string limited = "ulimit -Sn 1024 && exec taskset -c 0-3 \"$0\" serve --port 0 --no-commands \"$@\"";
    for (const std::vector<std::string>& threads : {std::vector<std::string>{}, {"--threads", "64"}}) {
        std::vector<std::string> arguments{"-c", limited, JRVBENCH_PATH};
        arguments.insert(arguments.end(), threads.begin(), threads.end());
        ServeProcess serve(arguments, "sh");
        ASSERT_GT(serve.WaitListening(), 0) << serve.err;
        ASSERT_TRUE(serve.WaitForCount(serve.err, "\n", 2)) << serve.err;
        // The line ends on both sides pin the whole line, so a limit cut down to fit the open
        // files would not match.
        EXPECT_NE(serve.err.find("\ndevice limit " + std::to_string(DEFAULT_MAX_CLIENTS) + "\n"), std::string::npos)
            << serve.err;
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.WaitExit(), 0);
    }
}

TEST(ServeCommandTest, NoCommandsLeavesStandardInputUnread) {
    ServeProcess serve({"serve", "--port", "0", "--no-commands"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    serve.Type("quit");
    TestDevice device(port);  // still serving after the quit it never read
    ASSERT_TRUE(device.Send(Bytes(PacketConnectApiKey("D1", "key"))));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    // Typed commands go unread here, so a signal has to end it.
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitExit(), 0);
}

TEST(ServeCommandTest, AClosedOutputPipeEndsItQuietly) {
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    TestDevice device(port);
    ASSERT_TRUE(device.Send(Bytes(PacketConnectApiKey("D1", "key"))));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    ASSERT_TRUE(serve.WaitFor(serve.out, "\n"));
    // The device sends nothing after this, so the server has to end without further traffic. A
    // write to a pipe without a reader raises SIGPIPE, which by default kills a process; the exit
    // code 0 shows an orderly end instead.
    serve.CloseOutput();
    EXPECT_EQ(serve.WaitExit(), 0);
    EXPECT_EQ(device.ReadToEnd(), std::optional(Packet{}));  // the devices are closed on the way out
    // Only the start-up lines (listening, device limit): nothing said on the way out.
    EXPECT_EQ(serve.err.find('\n', serve.err.find("device limit")), serve.err.size() - 1) << serve.err;
}

}  // namespace
}  // namespace jrv::test
