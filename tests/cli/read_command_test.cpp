// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench read` on crafted captures.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_builder.h"
#include "codec/hex_text.h"
#include "run_process.h"

namespace jrv::test {
namespace {

using Args = std::vector<std::string>;

// Lets a unique_ptr own a parsed tree; cJSON_Delete frees the root with all its children.
struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

const Bytes PING = {0xC0, 0x00};
const Bytes PING_ANSWER = {0xD0, 0x00};
const Bytes CONNECT_ANSWER = {0x20, 0x02, 0x00, 0x00};
// A first-method connect request of device "dev1" with Api-key "k".
const Bytes CONNECT = {0x10, 0x12, 0x00, 0x03, 0x4A, 0x52, 0x56, 0x01, 0x40, 0x01,
                       0x2C, 0x00, 0x04, 0x64, 0x65, 0x76, 0x31, 0x00, 0x01, 0x6B};

// Builds capture files for the tests and removes them afterwards. A path goes into paths_ whether
// the fixture or a test wrote the file.
class ReadCommandTest : public ::testing::Test {
protected:
    // The listed times depend on the time zone. The command inherits this setting, so the expected
    // times hold on any machine.
    void SetUp() override { setenv("TZ", "UTC", 1); }
    void TearDown() override {
        // Removing a file that was never made just fails without harm, so a test may add a path
        // before it knows whether the file will exist.
        for (const std::string& path : paths_) std::remove(path.c_str());
    }

    // Takes the frames by value, because NumberTimes changes them and the caller's list should
    // stay as it was.
    std::string Write(std::vector<Frame> frames, Link link = Link::ETHERNET) {
        NumberTimes(frames);
        // The count of paths so far gives each capture of a test its own name.
        const std::string path = TempPath("read" + std::to_string(paths_.size()) + ".pcap");
        WriteCapture(path, link, frames);
        paths_.push_back(path);
        return path;
    }

    // connect, answer, ping, answer, close.
    std::string Exchange(const Bytes& ping = PING) {
        std::vector<Frame> frames;
        Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
        // The handshake takes the first three frames, at .000, .001 and .002. The connect request
        // is thus at .003 and the ping's answer at .006, the times that the listing test expects.
        talk.Handshake();
        // Of the 20 bytes, the second, 0x12, counts the 18 that follow: the name "JRV" with its
        // length 3, version 1, flags 0x40, keep-alive 0x012C or 300, then "dev1" and "k", each
        // behind a two-byte length.
        talk.Send(true, CONNECT);
        talk.Send(false, CONNECT_ANSWER);
        talk.Send(true, ping);
        talk.Send(false, PING_ANSWER);
        talk.Fin(true);
        talk.Fin(false);
        return Write(frames);
    }

    std::vector<std::string> paths_;
};

// One tree for each line. A line that is not JSON becomes a null entry and still counts in the
// size.
std::vector<JsonTree> JsonLines(const std::string& text) {
    std::vector<JsonTree> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) objects.emplace_back(cJSON_Parse(line.c_str()));
    return objects;
}

std::string Member(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item)) return item->valuestring;
    if (cJSON_IsNumber(item)) return std::to_string(item->valueint);
    return "<none>";
}

TEST_F(ReadCommandTest, ListsEveryPacketWithTimeStreamDirectionAndDeviceResult) {
    const ProcessResult result = RunJrvbench({"read", "--device", Exchange()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string first =
        "[2025-12-21 12:00:00.003000] 流0 设备→云 192.0.2.10:40000 → 192.0.2.1:876\n" + BytesToHexText(CONNECT) +
        "\n第 0 字节 [ 0X10 ] // 消息类型 - 连接设备云消息\n";
    // Compares the beginning of the output, so nothing may be printed before the first packet.
    EXPECT_EQ(result.out.substr(0, first.size()), first);
    EXPECT_NE(result.out.find("结果 0: 与服务器连接请求成功\n"), std::string::npos);
    EXPECT_NE(result.out.find("[2025-12-21 12:00:00.006000] 流0 云→设备 192.0.2.1:876 → 192.0.2.10:40000\n"
                              "0XD0 0X00 \n"
                              "第 0 字节 [ 0XD0 ] // 消息类型 - Ping响应消息\n"
                              "第 1 字节 [ 0X00 ] // 消息长度 - 0\n\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("结果 0: 成功接收PING数据\n"), std::string::npos);
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    EXPECT_NE(result.out.find("流: 1  设备→云: 2包  云→设备: 2包  有错误的包: 0  未能切分的字节: 0\n"),
              std::string::npos);
}

// Four packets give four lines. The totals go to the error stream here, so that the output holds
// nothing but JSON.
TEST_F(ReadCommandTest, JsonLinesCarryTheLinesOfDecodeJson) {
    const ProcessResult result = RunJrvbench({"read", "--json", "--device", Exchange()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<JsonTree> objects = JsonLines(result.out);
    ASSERT_EQ(objects.size(), 4u);
    const cJSON* first = objects[0].get();
    EXPECT_EQ(Member(first, "time"), "2025-12-21 12:00:00.003000");
    EXPECT_EQ(Member(first, "stream"), "0");
    EXPECT_EQ(Member(first, "direction"), "设备→云");
    EXPECT_EQ(Member(first, "source"), "192.0.2.10:40000");
    EXPECT_EQ(Member(first, "destination"), "192.0.2.1:876");
    EXPECT_EQ(Member(first, "hex"), BytesToHexText(CONNECT));
    EXPECT_EQ(Member(first, "resultText"), "与服务器连接请求成功");
    EXPECT_EQ(Member(first, "connectDeviceId"), "dev1");
    // The members decode --json gives for the same packet, exactly.
    const ProcessResult decoded = RunJrvbench({"decode", "--json", "--device", BytesToHexText(CONNECT)});
    const JsonTree expected(cJSON_Parse(decoded.out.c_str()));
    for (const char* name : {"lines", "text", "result", "messageType", "saveMessageNumber"}) {
        // A deep, case-sensitive comparison. cJSON_Compare is false when either side is null, so a
        // member that both outputs lack fails too.
        EXPECT_TRUE(cJSON_Compare(cJSON_GetObjectItemCaseSensitive(first, name),
                                  cJSON_GetObjectItemCaseSensitive(expected.get(), name), true))
            << name;
    }
    // A packet from the cloud has the full analysis, no device-side result.
    EXPECT_EQ(Member(objects[1].get(), "direction"), "云→设备");
    // The device option gives a result for what the device sends; a packet going the other way has
    // none.
    EXPECT_EQ(Member(objects[1].get(), "result"), "<none>");
    EXPECT_NE(result.err.find("流: 1  设备→云: 2包"), std::string::npos);
}

TEST_F(ReadCommandTest, ExitStatusTellsFaultsStreamsNotWholeAndNonCaptures) {
    // The ping's length byte says 1 and one byte follows, but a ping carries no content.
    EXPECT_EQ(RunJrvbench({"read", "--device", Exchange({0xC0, 0x01, 0x00})}).exitCode, 1);  // a faulty ping

    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    // Two bytes of the device's direction are skipped without a frame, as when a capture loses
    // them. The ping after the gap cannot be cut out, as nobody knows where in a packet it starts,
    // and the exit status is 1.
    talk.Lose(true, 2);
    talk.Send(true, PING);
    const ProcessResult gap = RunJrvbench({"read", Write(frames)});
    EXPECT_EQ(gap.exitCode, 1);
    EXPECT_NE(gap.out.find("流0 设备→云 ! 抓包缺失2字节 (自第0字节起): 此方向此后不再切分"), std::string::npos)
        << gap.out;

    const std::string text = TempPath("not.pcap");
    // Hex text and not a capture, so the command cannot read it at all. That is exit 2, apart from
    // the 1 for a capture with faults.
    std::ofstream(text) << "0XC0 0X00\n";
    paths_.push_back(text);
    const ProcessResult refused = RunJrvbench({"read", text});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("不是抓包文件"), std::string::npos);
    EXPECT_EQ(RunJrvbench({"read", text, "--stream", "x"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"read"}).exitCode, 2);
}

TEST_F(ReadCommandTest, ReadsStandardInputPcapngAndOtherPorts) {
    const std::string path = Exchange();
    const ProcessResult fromFile = RunJrvbench({"read", path});
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The same bytes through standard input must give the same listing as the file.
    EXPECT_EQ(RunJrvbench({"read", "-"}, bytes).out, fromFile.out);

    // Turns the ending .pcap into .pcapng. The path is noted before the conversion, so that
    // TearDown removes whatever it leaves.
    const std::string pcapng = path + "ng";
    paths_.push_back(pcapng);
    // Needs the editcap tool. Where it is absent or fails, this one check is passed over and the
    // test goes on.
    if (std::system(("editcap -F pcapng " + path + " " + pcapng + " 2>/dev/null").c_str()) == 0) {
        EXPECT_EQ(RunJrvbench({"read", pcapng}).out, fromFile.out);
    }
    // No JRV connection where it was looked for is said, and is no success.
    const ProcessResult otherPort = RunJrvbench({"read", "--port", "877", path});
    // The conversation is on port 876, so nothing is found on 877. The totals are still printed,
    // all zero, and the reason goes to the error stream.
    EXPECT_EQ(otherPort.exitCode, 1);
    EXPECT_NE(otherPort.out.find("流: 0  设备→云: 0包"), std::string::npos);
    EXPECT_EQ(otherPort.err, "jrvbench: read: no JRV connection on port 877 in " + path + "\n");
}

TEST_F(ReadCommandTest, PacketsAfterTheServerClosedTheDeviceGetNoServerResult) {
    // A ping before any connect request: the server closes the device there.
    std::vector<Frame> frames;
    // Three packets, each well formed, so the exit is 0. Only the result of the server side shows
    // that the first came too early.
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    talk.Send(true, PING);
    talk.Send(true, CONNECT);
    talk.Send(true, PING);
    const std::string path = Write(frames);

    const ProcessResult plain = RunJrvbench({"read", "--device", path});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("结果 0: 还没有建立连接请求,不能进行其他消息类型操作\n"), std::string::npos);
    // The connect after the close would be accepted by a server seeing it first. Its result must
    // not appear, as the device is already cut off.
    EXPECT_EQ(plain.out.find("结果 0: 与服务器连接请求成功"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("结果 0: 成功接收PING数据"), std::string::npos);
    EXPECT_NE(plain.out.find("第 0 字节 [ 0X10 ] // 消息类型 - 连接设备云消息\n"), std::string::npos);  // still listed

    const ProcessResult json = RunJrvbench({"read", "--device", "--json", path});
    const std::vector<JsonTree> objects = JsonLines(json.out);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Member(objects[0].get(), "resultText"), "还没有建立连接请求,不能进行其他消息类型操作");
    for (size_t i = 1; i < objects.size(); ++i) {
        // The member has to be there with the value null; cJSON_IsNull is false for one that is
        // absent.
        EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(objects[i].get(), "resultText"))) << i;
        EXPECT_EQ(Member(objects[i].get(), "result"), "0");  // the analysis itself stays
    }
}

TEST_F(ReadCommandTest, WithoutAPortEveryConnectionOpeningWithAConnectRequestIsRead) {
    std::vector<Frame> frames;
    // The three conversations add to one list of frames, so their packets alternate in the capture
    // and have to be told apart by their addresses.
    Conversation first(frames, "192.0.2.10", 40000, "192.0.2.1", 9000);
    Conversation web(frames, "192.0.2.11", 40001, "192.0.2.1", 80);
    Conversation second(frames, "192.0.2.12", 40002, "192.0.2.1", 7777);
    for (Conversation* talk : {&first, &web, &second}) talk->Handshake();
    // Does not open with a connect request, so this connection must be left out.
    web.Send(true, Bytes{'G', 'E', 'T', ' ', '/', '\r', '\n'});
    first.Send(true, CONNECT);
    second.Send(true, CONNECT);
    first.Send(false, CONNECT_ANSWER);
    web.Send(false, Bytes{'H', 'T', 'T', 'P'});
    second.Send(true, PING);
    const std::string path = Write(frames);

    const ProcessResult any = RunJrvbench({"read", "--json", path});
    EXPECT_EQ(any.exitCode, 0) << any.err;
    const std::vector<JsonTree> objects = JsonLines(any.out);
    // Six packets with content were sent. The two of the web connection drop out, and the other
    // four keep the order of the capture.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(Member(objects[0].get(), "destination"), "192.0.2.1:9000");
    EXPECT_EQ(Member(objects[1].get(), "destination"), "192.0.2.1:7777");
    EXPECT_EQ(Member(objects[2].get(), "source"), "192.0.2.1:9000");
    // The web connection was opened second but gets no number, so the device on port 7777 is
    // stream 1.
    EXPECT_EQ(Member(objects[3].get(), "stream"), "1");
    EXPECT_NE(any.err.find("流: 2  设备→云: 3包  云→设备: 1包"), std::string::npos) << any.err;

    // --port restricts as before.
    const ProcessResult one = RunJrvbench({"read", "--port", "7777", path});
    // This stream holds the connect request and the ping; no answer to them was put into the
    // capture.
    EXPECT_NE(one.out.find("流: 1  设备→云: 2包  云→设备: 0包"), std::string::npos) << one.out;

    std::vector<Frame> webOnly;
    Conversation alone(webOnly, "192.0.2.11", 40001, "192.0.2.1", 80);
    alone.Handshake();
    alone.Send(true, Bytes{'G', 'E', 'T'});
    const std::string none = Write(webOnly);
    const ProcessResult nothing = RunJrvbench({"read", none});
    EXPECT_EQ(nothing.exitCode, 1);
    // With no port given, the message names both ways that were tried, the usual port and the
    // opening request.
    EXPECT_EQ(nothing.err, "jrvbench: read: no JRV connection in " + none +
                               " (none on port 876, none opening with a connect request)\n");
}

}  // namespace
}  // namespace jrv::test
