// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench fleet`, against a server in the test that answers like
// the cloud, or misbehaves once in a chosen way.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/field_readers.h"
#include "codec/frame.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "run_process.h"

namespace jrv::test {
namespace {

using asio::ip::tcp;

// Each value but NONE picks one branch of Answer: a ping left without an answer, a save answered
// with its number plus one, a socket closed on a ping, or a connect answered with code 5 and then
// closed. Once decides whether the moment for it has come.
enum class Fault { NONE, DROP_PING_ANSWER, WRONG_NUMBER, CLOSE_DEVICE, REFUSE_CONNECT };

// One thread, one connection at a time in its loop; each fault happens once,
// to a chosen device.
class CFakeCloud {
public:
    // Port 0 lets the system pick a free port, which Port() then reports. Accept must queue its
    // work before the thread starts, because io_.run() returns at once when there is nothing to
    // wait for.
    explicit CFakeCloud(Fault fault) : fault_(fault), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The waiting accept would keep run() going for good, so stop() has to come first. The join
    // comes before the members are destroyed, since the handlers on that thread use them.
    ~CFakeCloud() {
        io_.stop();
        thread_.join();
    }
    std::string Port() const { return std::to_string(acceptor_.local_endpoint().port()); }
    // Returns a copy made under the lock, since the loop thread may insert while a test reads. IDs
    // stay in the set after their connection has closed.
    std::set<std::string> DeviceIds() {
        std::lock_guard lock(mutex_);
        return deviceIds_;
    }

private:
    // What one connection needs between reads. The handler of the outstanding operation holds the
    // shared pointer, so chunk stays valid while asio writes into it. When a handler returns
    // without starting another read, the last reference goes and the socket closes with it.
    struct Session {
        explicit Session(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::array<uint8_t, 1024> chunk{};
        // Bytes received but not yet cut into packets. TCP keeps no packet borders, so one read
        // may bring half a packet or several.
        std::vector<uint8_t> pending;
        std::string deviceId;
    };

    // Keeps one accept waiting. Its handler starts reading the new connection and then calls
    // Accept again, so the devices are all served on the one thread. An error ends the accepting.
    void Accept() {
        auto session = std::make_shared<Session>(io_);
        acceptor_.async_accept(session->socket, [this, session](const asio::error_code& error) {
            if (error) return;
            Read(session);
            Accept();
        });
    }

    void Read(const std::shared_ptr<Session>& session) {
        session->socket.async_read_some(asio::buffer(session->chunk), [this, session](const asio::error_code& error,
                                                                                       size_t count) {
            // The end of the stream arrives here as an error too. Returning without a new read
            // lets the session go.
            if (error) return;
            session->pending.insert(session->pending.end(), session->chunk.begin(), session->chunk.begin() + count);
            // A positive result is taken as the length of the whole packet at the front of
            // pending. Anything else ends the loop and leaves the bytes for the next read to
            // complete. With two whole pings of 2 bytes each in pending, the loop runs twice and
            // leaves nothing.
            for (int length; (length = CheckFrame(session->pending)) > 0;) {
                // The packet is copied out before the erase, because Answer still reads it
                // afterwards.
                const std::vector<uint8_t> packet(session->pending.begin(), session->pending.begin() + length);
                session->pending.erase(session->pending.begin(), session->pending.begin() + length);
                // The socket is closed by now, so no new read may start on it, and packets still
                // in pending are dropped.
                if (!Answer(*session, packet)) return;
            }
            Read(session);
        });
    }

    // True for the first matching event only. done_ belongs to the server and not to the session,
    // so a fault happens once per CFakeCloud even if the device sends many more pings. It runs on
    // the loop thread only, which is why done_ needs no lock.
    bool Once(Fault fault, const Session& session, const char* deviceId) {
        if (fault_ != fault || done_ || session.deviceId != deviceId) return false;
        done_ = true;
        return true;
    }

    // False when the connection was closed.
    bool Answer(Session& session, const std::vector<uint8_t>& packet) {
        PacketBuffer view = MakePacketView(packet);
        uint8_t type = 0, flags = 0;
        uint32_t remaining = 0;
        // The readers move through the view, so type and length must be taken first for the fields
        // behind them to be read from the right place.
        ReadByte(view, type);
        ReadRemainingLength(view, remaining);
        if (type == MSG_CONNECT) {
            std::string protocol;
            uint8_t version = 0;
            uint16_t keepAlive = 0;
            // The device ID comes after the protocol name, version, flags and keep-alive. These
            // are read only to get past them.
            ReadString(view, protocol);
            ReadByte(view, version);
            ReadByte(view, flags);
            ReadUint16(view, keepAlive);
            ReadString(view, session.deviceId);
            {
                std::lock_guard lock(mutex_);
                // Recorded before the refusal is decided, so a refused device is in DeviceIds() as
                // well.
                deviceIds_.insert(session.deviceId);
            }
            const bool refuse = Once(Fault::REFUSE_CONNECT, session, "dev-000003");
            Send(session, PacketConnectResponse(refuse ? 5 : 0));
            // Send has returned by now, so the refusal was written before the close and the device
            // can read it as an answer.
            if (refuse) session.socket.close();
            return !refuse;
        }
        if (type == MSG_PING) {
            // Returns true although nothing was sent: the connection lives on and later pings are
            // answered, so exactly one answer is missing.
            if (Once(Fault::DROP_PING_ANSWER, session, "dev-000001")) return true;
            if (Once(Fault::CLOSE_DEVICE, session, "dev-000002")) {
                // Closed without an answer, so the ping that set this off stays unanswered.
                session.socket.close();
                return false;
            }
            Send(session, PacketPingResponse());
        } else if (type == MSG_SAVE_DATA) {
            uint16_t number = 0;
            ReadByte(view, flags);
            ReadUint16(view, number);
            // A save numbered 4 is answered with 5, so the answer comes in time but matches a
            // different request.
            if (Once(Fault::WRONG_NUMBER, session, "dev-000001")) ++number;
            Send(session, PacketSaveDataResponse(number));
        }
        return true;
    }

    // Writes the whole packet before returning; writePos is the number of bytes built. An error is
    // dropped because the device may have gone at the end of its run, and the next read on the
    // socket ends the session then.
    static void Send(Session& session, const PacketPtr& packet) {
        asio::error_code ignored;
        asio::write(session.socket, asio::buffer(packet->data, packet->writePos), ignored);
    }

    const Fault fault_;
    bool done_ = false;
    // Declared before acceptor_, which is constructed from it; members are built in the order of
    // declaration and destroyed in reverse.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    // Guards deviceIds_ only, the one member that both threads use while the loop runs.
    std::mutex mutex_;
    std::set<std::string> deviceIds_;
};

// One run of the command, with its JSON report owned here. The report is null when the output was
// not JSON, so the tests assert it before they look at figures.
struct FleetResult {
    int exitCode = -1;
    std::string err;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> report{nullptr, cJSON_Delete};

    // A figure that is absent or not a number gives -1. No count equals that, so a missing name
    // fails the comparison and is not mistaken for 0.
    double Number(const char* name) const {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(report.get(), name);
        return cJSON_IsNumber(item) ? item->valuedouble : -1;
    }
};

// Three devices pinging and saving every 50 ms for half a second.
FleetResult RunFleetAgainst(const CFakeCloud& cloud, const std::string& saveInterval = "50") {
    // The answer timeout of 1000 ms is twice the length of the run, so a slow machine does not
    // easily turn a late answer into a missing one.
    const ProcessResult process = RunJrvbench({"fleet", "--host", "127.0.0.1", "--port", cloud.Port(), "--devices",
                                               "3", "--duration", "0.5", "--ping-interval", "50", "--save-interval",
                                               saveInterval, "--answer-timeout", "1000", "--json"});
    FleetResult result;
    result.exitCode = process.exitCode;
    result.err = process.err;
    result.report.reset(cJSON_Parse(process.out.c_str()));
    return result;
}

// With 0.5 s at 50 ms, 3 devices and 2 kinds make about 60 requests. The test asks for 30 only, so
// that a loaded machine still passes.
TEST(FleetCommand, AWellBehavedServerAnswersEverythingAndTheExitIsZero) {
    CFakeCloud cloud(Fault::NONE);
    const FleetResult result = RunFleetAgainst(cloud);
    ASSERT_TRUE(result.report) << result.err;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.Number("devices"), 3);
    EXPECT_EQ(result.Number("connected"), 3);
    for (const char* zero : {"refused", "dropped", "missing", "wrong"}) EXPECT_EQ(result.Number(zero), 0) << zero;
    // Each device sends both kinds about ten times in half a second.
    EXPECT_GE(result.Number("requests"), 3 * 2 * 5);
    // Equal only if the answers to the last requests, sent just before the end, are counted too.
    EXPECT_EQ(result.Number("answers"), result.Number("requests"));
    const cJSON* roundTrip = cJSON_GetObjectItemCaseSensitive(result.report.get(), "roundTripMs");
    ASSERT_TRUE(cJSON_IsObject(roundTrip));
    const double p50 = cJSON_GetObjectItem(roundTrip, "p50")->valuedouble;
    const double max = cJSON_GetObjectItem(roundTrip, "max")->valuedouble;
    EXPECT_GT(max, 0);
    EXPECT_LE(p50, max);
    EXPECT_GT(result.Number("requestsPerSecond"), 0);
    // The same IDs every run, numbered from 1.
    EXPECT_EQ(cloud.DeviceIds(), (std::set<std::string>{"dev-000001", "dev-000002", "dev-000003"}));
    // Not on a terminal: no progress line.
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

// Each case gets its own server, since a server spends its fault once. The run must exit with 1
// and count the fault under its own name and under none of the names listed as zero.
TEST(FleetCommand, EveryFaultOfTheServerIsCountedAndFailsTheRun) {
    struct Case {
        Fault fault;
        const char* counted;  // the figure that must be 1
        // Figures that must stay 0. The CLOSE_DEVICE case leaves out "missing", because requests
        // waiting on the closed connection are never answered.
        std::vector<const char*> zero;
        const char* saveInterval;
    };
    // The wrong number is told apart from a later save's answer only while one
    // save at a time is waiting, however slowly the machine runs.
    const Case cases[] = {
        {Fault::DROP_PING_ANSWER, "missing", {"wrong", "dropped", "refused"}, "50"},
        {Fault::WRONG_NUMBER, "wrong", {"missing", "dropped", "refused"}, "0"},
        {Fault::CLOSE_DEVICE, "dropped", {"wrong", "refused"}, "50"},
        {Fault::REFUSE_CONNECT, "refused", {"wrong", "missing", "dropped"}, "50"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.counted);
        CFakeCloud cloud(test.fault);
        const FleetResult result = RunFleetAgainst(cloud, test.saveInterval);
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(result.report) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.Number(test.counted), 1);
        for (const char* zero : test.zero) EXPECT_EQ(result.Number(zero), 0) << zero;
        // The refused device never counts as connected, which leaves 2 of 3. A device dropped
        // later still counts, as it had been let in.
        EXPECT_EQ(result.Number("connected"), test.fault == Fault::REFUSE_CONNECT ? 2 : 3);
    }
}

// With saves off, the ping is the only request that can be waiting when the socket closes. That
// makes the missing count exactly 1, where the case in the test above leaves it open.
TEST(FleetCommand, AClosedDeviceLeavesItsRequestsMissing) {
    CFakeCloud cloud(Fault::CLOSE_DEVICE);
    const FleetResult result = RunFleetAgainst(cloud, "off");
    ASSERT_TRUE(result.report) << result.err;
    EXPECT_EQ(result.Number("dropped"), 1);
    EXPECT_EQ(result.Number("missing"), 1);  // the ping the server closed on
    EXPECT_EQ(result.Number("requests"), result.Number("answers") + 1);
}

TEST(FleetCommand, TheTextReportNamesEveryFigure) {
    CFakeCloud cloud(Fault::NONE);
    const ProcessResult process = RunJrvbench({"fleet", "--host", "127.0.0.1", "--port", cloud.Port(), "--devices",
                                               "2", "--duration", "0.2", "--ping-interval", "20", "--save-type",
                                               "7", "--save-interval", "20"});
    EXPECT_EQ(process.exitCode, 0) << process.err;
    // Only the fixed parts of the text are looked for; the round trip times and the rate change
    // from run to run.
    for (const char* line : {"devices: 2, 2 connected, 0 refused, 0 dropped\n", "answered, 0 missing, 0 wrong\n",
                             "round trip: p50 ", "requests/s over "}) {
        EXPECT_NE(process.out.find(line), std::string::npos) << line << " in:\n" << process.out;
    }
}

// Of the 8 devices asked for, the fourth would be due at 0.75 s, after the end. Those whose turn
// never came are neither refused nor a failure, so the exit is still 0.
TEST(FleetCommand, TheConnectRateSpacesTheConnections) {
    CFakeCloud cloud(Fault::NONE);
    // Four a second: at 0, 0.25 and 0.5 s, and the run ends at 0.6 s.
    const ProcessResult process =
        RunJrvbench({"fleet", "--host", "127.0.0.1", "--port", cloud.Port(), "--devices", "8", "--connect-rate", "4",
                     "--duration", "0.6", "--ping-interval", "off", "--json"});
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> report(cJSON_Parse(process.out.c_str()), cJSON_Delete);
    ASSERT_TRUE(report) << process.err;
    const double connected = cJSON_GetObjectItem(report.get(), "connected")->valuedouble;
    // Three connects are due, the last only 0.1 s before the end, so a slow machine may manage
    // just two.
    EXPECT_GE(connected, 2);
    EXPECT_LE(connected, 3);
    EXPECT_EQ(cJSON_GetObjectItem(report.get(), "refused")->valuedouble, 0);
    EXPECT_EQ(process.exitCode, 0);
}

TEST(FleetCommand, AServerThatIsNotThereRefusesEveryDevice) {
    uint16_t port = 0;
    {
        // Binding to port 0 finds a free port, and the end of the block closes the listener again.
        // The run then connects to a port where nobody answers.
        asio::io_context io;
        tcp::acceptor unused(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = unused.local_endpoint().port();
    }
    const ProcessResult process = RunJrvbench(
        {"fleet", "--host", "127.0.0.1", "--port", std::to_string(port), "--devices", "4", "--duration", "5", "--json"});
    EXPECT_EQ(process.exitCode, 1);
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> report(cJSON_Parse(process.out.c_str()), cJSON_Delete);
    // The report must be printed even when no device got in, with the refusals counted in it.
    ASSERT_TRUE(report) << process.err;
    EXPECT_EQ(cJSON_GetObjectItem(report.get(), "refused")->valuedouble, 4);
}

// Exit 2 keeps a wrong command line apart from exit 1, which a run with findings gives. Several
// lines sit just outside a range: save type 8, where another test uses 7, shards 0 and 5 of 4, and
// 0 and 257 threads.
TEST(FleetCommand, AWrongCommandLineIsAUsageError) {
    const std::vector<std::vector<std::string>> lines = {
        {"fleet", "--devices", "1"},
        {"fleet", "--host", "127.0.0.1"},
        {"fleet", "--host", "127.0.0.1", "--devices", "0"},
        {"fleet", "--host", "127.0.0.1", "--devices", "1", "--save-type", "8"},
        {"fleet", "--host", "127.0.0.1", "--devices", "1", "--ping-interval", "soon"},
        {"fleet", "--host", "127.0.0.1", "--devices", "1", "--duration", "0"},
        {"fleet", "--host", "127.0.0.1", "--devices", "4", "--shard", "0/4"},
        {"fleet", "--host", "127.0.0.1", "--devices", "4", "--shard", "5/4"},
        {"fleet", "--host", "127.0.0.1", "--devices", "4", "--shard", "2"},
        {"fleet", "--host", "127.0.0.1", "--devices", "3", "--shard", "1/4"},  // more shards than devices
        {"fleet", "--host", "127.0.0.1", "--devices", "1", "--threads", "0"},
        {"fleet", "--host", "127.0.0.1", "--devices", "1", "--threads", "257"},
        {"fleet", "merge"},
    };
    for (const auto& line : lines) EXPECT_EQ(RunJrvbench(line).exitCode, 2) << line.back();
}

// Shards run side by side against one server, merged, are one run of the whole
// fleet: the same devices and, with a set number of requests, the same counts.
TEST(FleetCommand, ShardsMergedAreTheWholeFleet) {
    CFakeCloud cloud(Fault::NONE);
    // A set number of requests ends the run by count and not by the clock, so the totals can be
    // compared exactly between runs.
    const std::vector<std::string> common = {"fleet", "--host", "127.0.0.1", "--port", cloud.Port(), "--devices",
                                             "20", "--requests", "3", "--ping-interval", "0", "--save-interval", "0",
                                             "--json"};
    // The process ID keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("fleet_shards_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    std::vector<std::thread> shards;
    for (int k = 1; k <= 4; ++k) {
        paths.push_back((folder / ("shard" + std::to_string(k) + ".json")).string());
        // path and k are captured by value, because paths may move its strings as it grows and k
        // changes with the loop. common is captured by reference and outlives the threads, which
        // are joined below.
        shards.emplace_back([&common, path = paths.back(), k] {
            std::vector<std::string> line = common;
            line.insert(line.end(), {"--shard", std::to_string(k) + "/4"});
            // The temporary stream closes at the end of the statement, so the file is complete
            // once the thread is joined.
            std::ofstream(path) << RunJrvbench(line).out;
        });
    }
    for (auto& shard : shards) shard.join();
    std::vector<std::string> merge = {"fleet", "merge", "--json"};
    merge.insert(merge.end(), paths.begin(), paths.end());
    const ProcessResult merged = RunJrvbench(merge);
    const ProcessResult whole = RunJrvbench(common);
    // The reports collected into one stream (as `kubectl logs` of each shard
    // gives them) merge alike; one shard lost is a finding, not a quiet gap.
    std::string stream, threeOfFour;
    for (size_t k = 0; k < paths.size(); ++k) {
        std::ifstream in(paths[k]);
        const std::string report((std::istreambuf_iterator<char>(in)), {});
        stream += report;
        // Index 2 is shard 3, since shards are numbered from 1. This is the one the text report
        // must name as missing.
        if (k != 2) threeOfFour += report;
    }
    const ProcessResult fromStream = RunJrvbench({"fleet", "merge", "--json", "-"}, stream);
    const ProcessResult lacking = RunJrvbench({"fleet", "merge", "-"}, threeOfFour);
    // Done after the last run that reads the files and before any check, so a failed ASSERT leaves
    // no folder behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(fromStream.exitCode, 0) << fromStream.err;
    // Compared as text, so reports from a stream and from files must give the same output to the
    // last character.
    EXPECT_EQ(fromStream.out, merged.out);
    EXPECT_EQ(lacking.exitCode, 1);
    EXPECT_NE(lacking.out.find("shards: 1, 2, 4 of 4\nshards missing: 3\n"), std::string::npos) << lacking.out;
    EXPECT_EQ(lacking.err, "jrvbench: fleet merge: shards missing: 3 of 4\n");

    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> shardsReport(cJSON_Parse(merged.out.c_str()), cJSON_Delete),
        wholeReport(cJSON_Parse(whole.out.c_str()), cJSON_Delete);
    ASSERT_TRUE(shardsReport) << merged.err;
    ASSERT_TRUE(wholeReport) << whole.err;
    EXPECT_EQ(merged.exitCode, 0);
    EXPECT_EQ(whole.exitCode, 0);
    // Only counts are compared. Times and rates differ between two runs even when both are right.
    for (const char* name : {"devices", "connected", "requests", "answers", "missing", "wrong"}) {
        EXPECT_EQ(cJSON_GetObjectItem(shardsReport.get(), name)->valuedouble,
                  cJSON_GetObjectItem(wholeReport.get(), name)->valuedouble)
            << name;
    }
    // 20 devices with 3 requests of each of the 2 kinds make 120.
    EXPECT_EQ(cJSON_GetObjectItem(shardsReport.get(), "requests")->valuedouble, 20 * 3 * 2);
    // cJSON_PrintUnformatted returns allocated text that the caller must free, so it is copied
    // into a string first.
    const auto ranges = [](const cJSON* report) {
        char* text = cJSON_PrintUnformatted(cJSON_GetObjectItem(report, "deviceRanges"));
        std::string ranges = text;
        cJSON_free(text);
        return ranges;
    };
    // The ranges of the four shards must come out joined into one, as the whole run has it.
    EXPECT_EQ(ranges(shardsReport.get()), "[[1,20]]");
    EXPECT_EQ(ranges(wholeReport.get()), "[[1,20]]");
    EXPECT_EQ(cJSON_GetObjectItem(shardsReport.get(), "reports")->valuedouble, 4);
    // Every device of the fleet logged in, in the shards' runs and the whole one alike.
    std::set<std::string> ids;
    // Pads to six digits: five zeros before 9 give dev-000009, four before 10 give dev-000010.
    for (int n = 1; n <= 20; ++n) ids.insert("dev-" + std::string(n < 10 ? "00000" : "0000") + std::to_string(n));
    EXPECT_EQ(cloud.DeviceIds(), ids);
}

}  // namespace
}  // namespace jrv::test
