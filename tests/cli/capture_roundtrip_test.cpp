// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Recordings and real captures of `send` talking to `serve`: tcpdump on the
// loopback interface, serve --record and send --record all read back to the
// packets the two sides exchanged, with the server log's results; tshark's
// reassembly of a recording gives exactly the bytes sent and received.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_builder.h"
#include "codec/hex_text.h"
#include "run_process.h"
#include "serve_process.h"

namespace jrv::test {
namespace {

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};

// One packet as the reader lists it.
struct Listed {
    std::string direction;
    std::string hex;
    std::string resultText;  // device-side, for packets from the device
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> ReadList(const std::string& path, int port) {
    const ProcessResult result = RunJrvbench({"read", "--json", "--device", "--port", std::to_string(port), path});
    std::vector<Listed> list;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::unique_ptr<cJSON, JsonDeleter> object(cJSON_Parse(line.c_str()));
        auto text = [&](const char* name) {
            const cJSON* item = cJSON_GetObjectItemCaseSensitive(object.get(), name);
            return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
        };
        list.push_back({text("direction"), text("hex"), text("resultText")});
    }
    return list;
}

// The server log's "-- what" texts of the packets it received, in order.
std::vector<std::string> LoggedResults(const std::string& log) {
    std::vector<std::string> results;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("] -- ");
        if (line.find("接收到设备") == std::string::npos || at == std::string::npos) continue;
        const std::string what = line.substr(at + 5);
        if (what.rfind("主动与服务器断开", 0) != 0) results.push_back(what.substr(0, what.find('\r')));
    }
    return results;
}

// What `send` printed: "> [time] HEX" and "< [time] HEX" in order.
std::vector<Listed> SentAndReceived(const std::string& out) {
    std::vector<Listed> list;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 3 || (line[0] != '>' && line[0] != '<')) continue;
        std::vector<uint8_t> bytes;
        HexTextToBytes(line.substr(line.find("] ") + 2), bytes);
        list.push_back({line[0] == '>' ? "设备→云" : "云→设备", BytesToHexText(bytes), ""});
    }
    return list;
}

std::string Encode(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"encode"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string hex = RunJrvbench(command).out;
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
    return hex;
}

void PrintTo(const Listed& packet, std::ostream* out) {
    *out << packet.direction << " " << packet.hex.substr(0, 40) << " " << packet.resultText;
}

// Each side's bytes as lower-case hex, device first: what tshark's raw follow
// shows (the cloud's lines indented by a tab).
std::pair<std::string, std::string> FollowedHex(const std::string& path) {
    std::string out;
    if (FILE* pipe = popen(("tshark -r " + path + " -q -z follow,tcp,raw,0 2>/dev/null").c_str(), "r")) {
        char chunk[65536];
        size_t count = 0;
        while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, count);
        pclose(pipe);
    }
    std::pair<std::string, std::string> sides;
    const size_t node = out.find("Node 1:");
    if (node == std::string::npos) return sides;
    std::istringstream lines(out.substr(node));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("====", 0) != 0) {
        if (!line.empty() && line[0] == '\t') sides.second += line.substr(1);
        else sides.first += line;
    }
    return sides;
}

std::pair<std::string, std::string> ExchangedHex(const std::vector<Listed>& list) {
    std::pair<std::string, std::string> sides;
    static const char* DIGITS = "0123456789abcdef";
    for (const Listed& packet : list) {
        std::vector<uint8_t> bytes;
        HexTextToBytes(packet.hex, bytes);
        std::string& side = packet.direction == "设备→云" ? sides.first : sides.second;
        for (uint8_t byte : bytes) side += {DIGITS[byte >> 4], DIGITS[byte & 15]};
    }
    return sides;
}

TEST(CaptureRoundTrip, RealCaptureAndBothRecordingsListTheExchangeAsTheServerLogsIt) {
    const std::string served = TempPath("served.pcap");
    const std::string sent = TempPath("sent.pcap");
    const std::string dumped = TempPath("dumped.pcap");
    ServeProcess serve({"serve", "--port", "0", "--bind", "127.0.0.1", "--record", served});
    const int port = serve.WaitListening();
    ASSERT_GT(port, 0) << serve.err;

    // tcpdump needs the right to capture (CI runs as root); without it, only the recordings are checked.
    ServeProcess dump({"-i", "lo", "-U", "-n", "-w", dumped, "tcp", "port", std::to_string(port)}, "tcpdump");
    const bool capturing = dump.WaitFor(dump.err, "listening on");

    const std::string longData(4000, 'x');  // a push of several segments
    const std::vector<std::string> packets = {
        Encode({"connect", "--device-id", "dev1", "--api-key", "key"}),
        Encode({"ping"}),
        Encode({"save", "--type", "1", "--msg-no", "7", "--data",
                R"({"datastreams":[{"id":"t","datapoints":[{"at":"2013-04-22 22:22:22","value":36.5}]}]})"}),
        Encode({"push", "--target", "dev2", "--data", longData}),
        "0XC0 0X01 0X00",  // a faulty ping: the server refuses and closes
    };
    std::vector<std::string> command = {"send", "--host", "127.0.0.1", "--port", std::to_string(port),
                                        "--wait", "3", "--record", sent};
    command.insert(command.end(), packets.begin(), packets.end());
    const ProcessResult send = RunJrvbench(command);
    ASSERT_TRUE(serve.WaitFor(serve.out, "接收数据发生错误"));  // the faulty ping, last
    serve.Type("quit");
    EXPECT_EQ(serve.WaitExit(), 0);

    const std::vector<Listed> exchanged = SentAndReceived(send.out);
    const std::vector<std::string> logged = LoggedResults(serve.out);
    ASSERT_GE(exchanged.size(), 9u) << send.out;

    // The device sends without waiting for answers, so only each direction's
    // order is the same everywhere.
    auto fromDevice = [](const std::vector<Listed>& list, bool withResults) {
        std::vector<Listed> picked;
        for (const Listed& packet : list) {
            if (packet.direction == "设备→云") picked.push_back({packet.direction, packet.hex, withResults ? packet.resultText : ""});
        }
        return picked;
    };
    auto fromCloud = [](const std::vector<Listed>& list) {
        std::vector<Listed> picked;
        for (const Listed& packet : list) {
            if (packet.direction != "设备→云") picked.push_back(packet);
        }
        return picked;
    };
    const std::vector<Listed> recorded = ReadList(served, port);
    auto expectSame = [&](const std::string& path, const char* what) {
        const std::vector<Listed> listed = ReadList(path, port);
        EXPECT_EQ(fromDevice(listed, false), fromDevice(exchanged, false)) << what;
        EXPECT_EQ(fromCloud(listed), fromCloud(exchanged)) << what;
        std::vector<std::string> results;
        for (const Listed& packet : fromDevice(listed, true)) results.push_back(packet.resultText);
        EXPECT_EQ(results, logged) << what;
        EXPECT_EQ(listed.size(), recorded.size()) << what;
    };
    expectSame(served, "serve --record");
    expectSame(sent, "send --record");
    if (std::system("tshark --version >/dev/null 2>&1") == 0) {
        EXPECT_TRUE(FollowedHex(served) == ExchangedHex(exchanged));
        EXPECT_TRUE(FollowedHex(sent) == ExchangedHex(exchanged));
    }

    if (capturing) {
        // tcpdump has written the last frames once the reader sees the connection end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ReadList(dumped, port).size() < exchanged.size() && std::chrono::steady_clock::now() < deadline) {
            poll(nullptr, 0, 20);
        }
        dump.Signal(SIGINT);
        dump.WaitExit();
        expectSame(dumped, "tcpdump");
    }
    for (const std::string& path : {served, sent, dumped}) std::remove(path.c_str());
    if (!capturing) GTEST_SKIP() << "tcpdump may not capture here; the recordings were checked";
}

}  // namespace
}  // namespace jrv::test
