// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// `encode --set` and `send --set`, and the runners against a real `serve`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../msgset/every_message.h"
#include "client/cloud_client.h"
#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "msgset/auto_ping.h"
#include "msgset/message_link.h"
#include "msgset/panel_choice.h"
#include "msgset/set_file.h"
#include "msgset/traffic_watch.h"
#include "run_process.h"
#include "serve_process.h"

namespace jrv::test {
namespace {

// Gives each test a fresh folder for its set files, so nothing is left over from one test to the
// next.
class MsgsetCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so dir_ itself becomes the real name.
        dir_ = (std::filesystem::temp_directory_path() / "jrv-msgset-cli-XXXXXX").string();
        // On failure mkdtemp returns null; the ASSERT ends SetUp and gtest then skips the test
        // body.
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Stores the set in the test's folder and returns the path for the command line. A failure is
    // recorded with its reason but does not stop the test. A test that needs two sets side by side
    // gives the second its own name.
    std::string Write(const MessageSet& set, const std::string& name = "set.jrvset.json") {
        const std::string path = dir_ + "/" + name;
        std::string reason;
        EXPECT_TRUE(WriteMessageSetFile(path, set, reason)) << reason;
        return path;
    }

    std::string dir_;
};

// The "> [time] HEX" lines of a send, in order.
std::vector<std::string> SentLines(const std::string& out) {
    std::vector<std::string> sent;
    // The group takes all up to the line's end, including the space that hex text ends with, so ">
    // [12:00:00.1234] 0XC0 0X00 \n" gives "0XC0 0X00 ". It can then be compared with hexText as it
    // is.
    const std::regex line(R"(> \[\d\d:\d\d:\d\d\.\d{4}\] ([^\n]*)\n)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        sent.push_back((*it)[1]);
    return sent;
}

// Holds the command against EncodeStoredMessage, message by message. The encoding is part of the
// stored set and is not given on the command line, so each encoding needs its own set.
TEST_F(MsgsetCommandTest, EncodeSetPrintsThePanelsBytesInBothEncodings) {
    for (const WireEncoding encoding : {WireEncoding::GBK, WireEncoding::UTF8}) {
        const MessageSet set = EveryMessage(encoding);
        const std::string path = Write(set);
        for (const StoredMessage& message : set.messages) {
            const ProcessResult result = RunJrvbench({"encode", "--set", path, message.name});
            EXPECT_EQ(result.exitCode, 0) << message.name << result.err;
            EXPECT_EQ(result.out, EncodeStoredMessage(message, encoding).hexText + "\n") << message.name;
        }
    }
}

// Each refusal must exit with 2, give its reason on the error stream and print nothing on the
// output, so a script never takes half a result for bytes.
TEST_F(MsgsetCommandTest, EncodeSetRefusals) {
    const std::string path = Write(EveryMessage(WireEncoding::GBK));
    const std::string broken = dir_ + "/broken.jrvset.json";
    std::ofstream(broken) << "{\"format\": \"jrvbench-message-set\",\n \"version\": 3, \"messages\": []}";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{"encode", "--set", path, "nothing"}, 2, "没有名为 nothing 的消息"},
        {{"encode", "--set", broken, "ping"}, 2, "第 2 行，第 13 列，字段 version：不支持的版本"},
        {{"encode", "--set", dir_ + "/none.jrvset.json", "ping"}, 2, "无法打开文件"},
        {{"encode", "--set", path, "ping", "--device-id", "x"}, 2, "excludes"},
        {{"send", "--set", path, "C0 00"}, 2, "excludes"},
        {{"send", "--only", "ping", "--host", "127.0.0.1", "C0 00"}, 2, "requires"},
        {{"send", "--set", path, "--only", "ping,nothing"}, 2, "没有名为 nothing 的消息"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunJrvbench(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(MsgsetCommandTest, SendSetSendsTheSameBytesToServeAndMarksEachMessage) {
    // Port 0 lets the system choose; WaitListening gives the port that came of it.
    ServeProcess serve({"serve", "--port", "0", "--encoding", "utf-8"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    MessageSet set = EveryMessage(WireEncoding::UTF8);
    // The set names its own server, so the port has to be stored in it before it is written.
    set.port = port;
    const std::string path = Write(set);

    const ProcessResult result = RunJrvbench({"send", "--set", path, "--wait", "0"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    std::vector<std::string> expected;
    for (const StoredMessage& message : set.messages)
        expected.push_back(EncodeStoredMessage(message, set.encoding).hexText);
    // Compares the whole list, so a packet left out, repeated or out of order fails as well as a
    // changed byte.
    EXPECT_EQ(SentLines(result.out), expected);
    EXPECT_NE(result.out.find("= 连接: answered 0X20 0X02 0X00 0X00 \n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("= json1: answered 0X90 0X04 0X40 0X01 0X02 0X00 \n"), std::string::npos);
    EXPECT_NE(result.out.find("= ping: sent\n"), std::string::npos);
    // The server logs each packet's own hex text as it took it, but the second
    // connect on the connection, which it refuses and logs by its analysis.
    ASSERT_TRUE(serve.WaitFor(serve.out, "成功接收PING数据")) << serve.out;
    // The ping is the last message of the set. Once its log line is there, the lines of the
    // packets before it are there too.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (set.messages[i].name == "connect-auth") continue;
        EXPECT_NE(serve.out.find(expected[i]), std::string::npos) << expected[i];
    }

    // --only keeps the set's order; the command line's server wins over the set's.
    set.port = 1;
    // The file names port 1, so the run can only succeed if the port from the command line was
    // used.
    const std::string elsewhere = Write(set, "elsewhere.jrvset.json");
    const ProcessResult only =
        RunJrvbench({"send", "--set", elsewhere, "--port", std::to_string(port), "--only", "ping,连接", "--wait", "0"});
    EXPECT_EQ(only.exitCode, 0) << only.err;
    // ping is named first in --only, yet the connect, first in the set, must still be sent first.
    EXPECT_EQ(SentLines(only.out), (std::vector<std::string>{expected.front(), expected.back()}));
}

// A set from elsewhere sends no local file unless the command line allows it.
TEST_F(MsgsetCommandTest, AFileNamedByASetIsReadOnlyWhenAllowed) {
    const std::string file = dir_ + "/secret.bin";
    std::ofstream(file, std::ios::binary) << "AB";
    MessageSet set;
    set.host = "127.0.0.1";
    set.port = 1;
    EncodeFields fields;
    // The field can hold data or a path; here it is the path of a file that exists.
    fields.dataOrPath = file;
    set.messages = {Message("push", MSG_PUSH_DATA, 0, fields), Message("ping", MSG_PING, 0, {})};
    const std::string path = Write(set);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encode", "--set", path, "push"}, {"send", "--set", path, "--wait", "0"}}) {
        const ProcessResult refused = RunJrvbench(args);
        // The set points to port 1, where a try to connect gives exit 1, as below. Exit 2 from
        // send therefore shows that the file is refused before any connection is tried.
        EXPECT_EQ(refused.exitCode, 2) << args[0];
        EXPECT_NE(refused.err.find("--allow-files"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    // With only the ping chosen, the message that names the file plays no part. The run gets as
    // far as connecting and fails there.
    EXPECT_EQ(RunJrvbench({"send", "--set", path, "--only", "ping", "--wait", "0"}).exitCode, 1);  // nothing listens
    const ProcessResult allowed = RunJrvbench({"encode", "--set", path, "push", "--allow-files"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    // The length byte 4 covers two zero bytes and the file's content, 41 42 for "AB".
    EXPECT_EQ(allowed.out, "0X30 0X04 0X00 0X00 0X41 0X42 \n");
}

// The README's use of the example set.
TEST_F(MsgsetCommandTest, TheExampleSetIsAnsweredByServe) {
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    const ProcessResult result =
        RunJrvbench({"send", "--set", std::string(JRV_TEST_DATA_DIR) + "/../../examples/device.jrvset.json", "--port",
                     std::to_string(port), "--wait", "0"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    size_t answered = 0;
    // Each search starts one character after the last hit, so every mark is counted once.
    for (size_t at = result.out.find(": answered "); at != std::string::npos;
         at = result.out.find(": answered ", at + 1))
        ++answered;
    EXPECT_EQ(answered, 4u) << result.out;

    // --expect applies to a set's answers too.
    const std::string set = std::string(JRV_TEST_DATA_DIR) + "/../../examples/device.jrvset.json";
    const std::string portText = std::to_string(port);
    const ProcessResult expected =
        RunJrvbench({"send", "--set", set, "--port", portText, "--wait", "0", "--expect", "20 02 00 00"});
    EXPECT_EQ(expected.exitCode, 0) << expected.out << expected.err;
    // The server accepts the connect with 20 02 00 00. An expected last byte of 05 therefore does
    // not match, and exit 4 tells this from a failed connection.
    const ProcessResult differs =
        RunJrvbench({"send", "--set", set, "--port", portText, "--wait", "0", "--expect", "20 02 00 05"});
    EXPECT_EQ(differs.exitCode, 4) << differs.out << differs.err;
}

// A connect the server refuses (the second one on a connection) ends the
// sequence there, marked, and the exit status says an answer differed.
TEST_F(MsgsetCommandTest, ASequenceStopsAtTheConnectTheServerRefuses) {
    // Both connects expect return code 0 and the server gives 5 to the second. The ping behind it
    // must not go out, so there are two sent lines and not three.
    ServeProcess serve({"serve", "--port", "0"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    MessageSet set;
    set.host = "127.0.0.1";
    set.port = port;
    set.messages = {Message("first", MSG_CONNECT, CONNECT_FLAGS_API_KEY, {}),
                    Message("again", MSG_CONNECT, CONNECT_FLAGS_API_KEY, {}), Message("ping", MSG_PING, 0, {})};
    set.messages[0].expect = set.messages[1].expect = {ExpectKind::RETURN_CODE, 0, 5000};
    const std::string path = Write(set);

    const ProcessResult result = RunJrvbench({"send", "--set", path, "--wait", "0"});
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_NE(result.out.find("= first: answered 0X20 0X02 0X00 0X00 \n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("= again: differed 0X20 0X02 0X00 0X05 \n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("= ping"), std::string::npos);
    EXPECT_EQ(SentLines(result.out).size(), 2u);

    // --go-on sends the rest in spite of the difference, but the exit status still reports it.
    const ProcessResult goOn = RunJrvbench({"send", "--set", path, "--wait", "0", "--go-on"});
    EXPECT_EQ(goOn.exitCode, 4);
    EXPECT_NE(goOn.out.find("= ping: sent\n"), std::string::npos) << goOn.out;
}

// Without pings the server drops a device silent for more than 3 s at its
// next idle check (every 5 s); the auto-ping keeps this one past that check.
TEST_F(MsgsetCommandTest, AutoPingKeepsTheConnectionPastTheIdleLimit) {
    ServeProcess serve({"serve", "--port", "0", "--idle-limit", "3"});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;
    // Declared before the client that reports its traffic to it and the auto-ping that uses it, so
    // it is destroyed after both.
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents({}, watch));
    client.SetServer("127.0.0.1", port);
    CClientLink link(client);
    const SharedBytes connect = SharedBytesOf(PacketConnectApiKey("D1", "key"));
    ASSERT_TRUE(link.SendPacket(connect, BytesToHexText(connect)));
    // The pings may start only once the server has taken the connect, since it does not accept
    // other messages before that.
    ASSERT_TRUE(serve.WaitFor(serve.out, "与服务器连接请求成功"));

    CAutoPing autoPing(link, watch);
    // One ping a second stays well under the limit of 3 s, even if one comes late.
    autoPing.Start(std::chrono::milliseconds(1000));
    // Six pings, one a second: past the first idle check that would have dropped a silent device.
    serve.waitMs = 10000;
    // Six pings take about 6 s, which is past the check at 5 s. That is why the wait was raised to
    // 10 s.
    ASSERT_TRUE(serve.WaitForCount(serve.out, "成功接收PING数据", 6)) << serve.out;
    autoPing.Stop();
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(serve.out.find("长时间未进行任何数据传输"), std::string::npos) << serve.out;
    // The connect and six pings make 7. One more ping may go out before Stop takes effect, so this
    // is a lower bound.
    EXPECT_GE(watch.Counts().sent, 7u);
}

}  // namespace
}  // namespace jrv::test
