// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Each conformance check with a passing and a failing device connection,
// driven by scripted sockets; the server's clock, which the checks read, is
// moved by the test.
#include <gmock/gmock.h>

#include "codec/server_builders.h"
#include "codec/field_writers.h"
#include "scenario_fixture.h"
#include "server/server_texts.h"

namespace jrv::test {
namespace {

using ::testing::HasSubstr;

const Bytes PING_ANSWER = {0xD0, 0x00};

// A first-method connect request with the keep-alive given.
Bytes ConnectWithKeepAlive(std::string_view deviceId, uint16_t seconds) {
    // The fixed offsets hold while the remaining length fits in one byte, so the device ID must
    // stay short. Overwriting the two bytes in place leaves that length correct.
    Bytes packet = ConnectPacket(deviceId);
    packet[9] = static_cast<uint8_t>(seconds >> 8);  // type, length, "JRV" string, version, flags, then the keep-alive
    packet[10] = static_cast<uint8_t>(seconds & 0xFF);
    return packet;
}

Bytes CommandResponse() {
    const Bytes body = {'o', 'k'};
    // The remaining length covers the two-byte ID length, the ID, the four-byte body length and
    // the body. With a 36-byte ID that is 2 + 36 + 4 + 2 = 44, and the sum must stay below 128 to
    // fit this single byte.
    Bytes packet = {0xB0, static_cast<uint8_t>(2 + COMMAND_ID.size() + 4 + body.size()), 0x00,
                    static_cast<uint8_t>(COMMAND_ID.size())};
    packet.reserve(packet.size() + COMMAND_ID.size() + 4 + body.size());
    packet.insert(packet.end(), COMMAND_ID.begin(), COMMAND_ID.end());
    // The body length has its high byte first, so a short body fills just the last of the four
    // bytes.
    packet.insert(packet.end(), {0, 0, 0, static_cast<uint8_t>(body.size())});
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// Uses the enum value as an index, so report.checks must be in the order of Check. The result
// refers into the report, which has to outlive it.
const CheckResult& Result(const ConnectionReport& report, Check check) {
    return report.checks[static_cast<size_t>(check)];
}

// The one check that failed in each report, in order; "" where all passed.
std::vector<std::string> FailedChecks(const std::vector<ConnectionReport>& reports) {
    std::vector<std::string> names;
    for (const ConnectionReport& report : reports) {
        std::string failed;
        for (const CheckResult& check : report.checks) {
            // Further failures are joined with commas, so a second, unexpected one changes the
            // string and breaks the comparison in the test.
            if (!check.passed) failed += (failed.empty() ? "" : ",") + std::string(CheckName(check.check));
        }
        names.push_back(failed);
    }
    return names;
}

constexpr std::string_view NO_RULES = R"({"format": 1, "rules": []})";

// Reports are indexed by position in most of these tests. Connections that ended come first, in
// the order they ended, then those still open at the stop, in order of connection. Waiting with
// WaitEnded after each close fixes that order.
class ConformanceTest : public ScenarioFixture {};

TEST_F(ConformanceTest, ConnectFirstAndWellFormed) {
    Start(NO_RULES);
    TestDevice good, pingFirst, silent;
    OpenAccepted(good, "good");
    good.Close();
    ASSERT_TRUE(WaitEnded(1));
    // A well-formed ping, so the failure comes from its place as the first packet and not from its
    // bytes.
    ASSERT_TRUE(pingFirst.Connect(port));
    ASSERT_TRUE(pingFirst.Send(PingPacket()));
    EXPECT_TRUE(pingFirst.WaitClosed());
    ASSERT_TRUE(WaitEnded(2));
    // Connects and leaves without sending a byte. The check must fail here too, with a message of
    // its own, as there is no packet to show.
    ASSERT_TRUE(silent.Connect(port));
    silent.Close();
    ASSERT_TRUE(WaitEnded(3));
    const auto reports = StopAndReport();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(FailedChecks(reports), (std::vector<std::string>{"", "connectFirst", "connectFirst"}));
    const CheckResult& failed = Result(reports[1], Check::CONNECT_FIRST);
    EXPECT_THAT(failed.message, HasSubstr("packet 1 is no connect request"));
    EXPECT_EQ(failed.packetHex, "0XC0 0X00 ");
    EXPECT_THAT(failed.listing, HasSubstr("Ping消息"));
    EXPECT_THAT(Result(reports[2], Check::CONNECT_FIRST).message, HasSubstr("no packet came"));
}

TEST_F(ConformanceTest, EveryResultCodeZero) {
    Start(NO_RULES);
    TestDevice good, bad;
    OpenAccepted(good, "good");
    ASSERT_TRUE(good.Send(PingPacket()));
    // Reading the answer makes sure that the server has handled the ping before the test goes on.
    EXPECT_EQ(good.Read(2), PING_ANSWER);
    OpenAccepted(bad, "bad");
    ASSERT_TRUE(bad.Send(Bytes{0xC0, 0x01, 0x00}));  // a ping with a body
    EXPECT_TRUE(bad.WaitClosed());
    const auto reports = StopAndReport();
    ASSERT_EQ(reports.size(), 2u);
    // Nothing here waits for the connection of "bad" to be counted as ended, so the two reports
    // are told apart by device ID and not by position.
    const ConnectionReport& failing = reports[0].deviceId == "bad" ? reports[0] : reports[1];
    const ConnectionReport& passing = reports[0].deviceId == "bad" ? reports[1] : reports[0];
    EXPECT_TRUE(passing.Passed());
    EXPECT_EQ(FailedChecks({failing}), (std::vector<std::string>{"resultCodes"}));
    // The connect request is packet 1, which makes the faulty ping packet 2.
    EXPECT_THAT(Result(failing, Check::RESULT_CODES).message, HasSubstr("packet 2 has result code"));
    EXPECT_EQ(Result(failing, Check::RESULT_CODES).packetHex, "0XC0 0X01 0X00 ");
}

// With a keep-alive of 2 s the limit is 3 s. The first ping comes after 2.9 s and passes; the
// second comes after 2.9 + 0.2 = 3.1 s and fails.
TEST_F(ConformanceTest, KeepAliveTimesOneAndAHalf) {
    Start(NO_RULES);
    TestDevice inTime, late;
    for (TestDevice* device : {&inTime, &late}) {
        ASSERT_TRUE(device->Connect(port));
        ASSERT_TRUE(device->Send(ConnectWithKeepAlive(device == &late ? "late" : "inTime", 2)));
        // Both connect answers are read before the clock moves, so both connects are timed at the
        // same starting moment.
        ASSERT_EQ(device->Read(4), (Bytes{0x20, 0x02, 0x00, 0x00}));
    }
    Advance(2900);  // within 1.5 keep-alive times
    ASSERT_TRUE(inTime.Send(PingPacket()));
    EXPECT_EQ(inTime.Read(2), PING_ANSWER);
    Advance(200);
    ASSERT_TRUE(late.Send(PingPacket()));
    // The late ping is still answered: the check records the lateness in the report while the
    // connection goes on.
    EXPECT_EQ(late.Read(2), PING_ANSWER);
    const auto reports = StopAndReport();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(FailedChecks(reports), (std::vector<std::string>{"", "keepAlive"}));
    const CheckResult& failed = Result(reports[1], Check::KEEP_ALIVE);
    EXPECT_THAT(failed.message, HasSubstr("packet 2 came 3.1 s after the one before; the keep-alive is 2.0 s"));
    EXPECT_EQ(failed.packetHex, "0XC0 0X00 ");
}

// Number 7 may be used again once its acknowledgement has come, which the first device shows by
// reading each one before it sends the next. The rule concerns the second device alone, whose
// saves stay unacknowledged.
TEST_F(ConformanceTest, SaveNumbersNotReusedWhileUnacknowledged) {
    Start(R"({"format": 1, "rules": [
        {"name": "lose the ack", "match": {"type": "saveData", "deviceId": "lossy"}, "action": {"kind": "drop"}}]})");
    TestDevice acknowledged, lossy;
    OpenAccepted(acknowledged, "fine");
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_TRUE(acknowledged.Send(SaveDataPacket(std::nullopt, 7)));
        EXPECT_EQ(acknowledged.Read(6), (Bytes{0x90, 0x04, 0x40, 0x00, 0x07, 0x00}));
    }
    OpenAccepted(lossy, "lossy");
    ASSERT_TRUE(lossy.Send(SaveDataPacket(std::nullopt, 7)));
    ASSERT_TRUE(lossy.Send(SaveDataPacket(std::nullopt, 8)));
    // This is packet 4, after the connect and two saves. Number 8 in between shows that the check
    // looks at all the open numbers and not just at the latest.
    ASSERT_TRUE(lossy.Send(SaveDataPacket(std::nullopt, 7)));
    // Closing this device first puts its report ahead of the other's, although it connected
    // second.
    lossy.Close();
    ASSERT_TRUE(WaitEnded(1));
    const auto reports = StopAndReport();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].deviceId, "lossy");  // ended first
    EXPECT_EQ(FailedChecks(reports), (std::vector<std::string>{"saveNumbers", ""}));
    EXPECT_THAT(Result(reports[0], Check::SAVE_NUMBERS).message,
                HasSubstr("packet 4 reuses message number 7, not yet acknowledged"));
}

// The rule's nth counts per device ID and across connections: the first connect of each device is
// refused and its second accepted.
TEST_F(ConformanceTest, BackOffAfterARefusedConnect) {
    Start(R"({"format": 1, "checks": {"minBackoffMs": 1000}, "rules": [
        {"name": "refuse", "match": {"type": "connect", "nth": 1}, "action": {"kind": "code", "code": 5}}]})");
    TestDevice patient, retry, eager, again;
    Open(patient, "patient");
    EXPECT_TRUE(patient.WaitClosed());
    ASSERT_TRUE(WaitEnded(1));
    // Exactly the least time of 1000 ms must pass, so the limit itself is allowed.
    Advance(1000);
    OpenAccepted(retry, "patient");
    Open(eager, "eager");
    EXPECT_TRUE(eager.WaitClosed());
    ASSERT_TRUE(WaitEnded(2));
    // Half the least time. The failure is charged to the new connection, not to the one that was
    // refused, whose report passes.
    Advance(500);
    OpenAccepted(again, "eager");
    const auto reports = StopAndReport();
    ASSERT_EQ(reports.size(), 4u);
    // Ended first: the two refused; then the two open ones, in order of connection.
    EXPECT_EQ(FailedChecks(reports), (std::vector<std::string>{"", "", "", "backoff"}));
    EXPECT_THAT(Result(reports[3], Check::BACKOFF).message,
                HasSubstr("connected again 0.5 s after its connect was refused; the least is 1.0 s"));
    EXPECT_THAT(Result(reports[3], Check::BACKOFF).listing, HasSubstr("eager"));
}

// The three devices answer at once, after 1.5 s with 1 s allowed, and not at all. The last two
// fail the same check with different messages.
TEST_F(ConformanceTest, PushedCommandAnsweredInTime) {
    Start(R"({"format": 1, "rules": [
        {"name": "push", "match": {"type": "connect"}, "action": {"kind": "push", "data": "go", "expectAnswerMs": 1000}}]})");
    TestDevice answers, late, never;
    for (TestDevice* device : {&answers, &late, &never}) {
        OpenAccepted(*device, device == &answers ? "answers" : device == &late ? "late" : "never");
        // The pushed command is 46 bytes: type and length, the ID length, a 36-byte ID, the body
        // length and "go". Reading it before the clock moves means that the push went out at the
        // starting time.
        EXPECT_EQ(device->Read(2 + 2 + 36 + 4 + 2).size(), 46u);
    }
    ASSERT_TRUE(answers.Send(CommandResponse()));
    answers.Close();
    ASSERT_TRUE(WaitEnded(1));
    Advance(1500);
    ASSERT_TRUE(late.Send(CommandResponse()));
    late.Close();
    ASSERT_TRUE(WaitEnded(2));
    never.Close();
    // The missing answer is reported for a connection that has ended, so the device need not stay
    // until its time runs out.
    ASSERT_TRUE(WaitEnded(3));
    const auto reports = StopAndReport();
    EXPECT_EQ(FailedChecks(reports), (std::vector<std::string>{"", "pushAnswered", "pushAnswered"}));
    EXPECT_THAT(Result(reports[1], Check::PUSH_ANSWERED).message, HasSubstr("answers the command 1.5 s after"));
    EXPECT_THAT(Result(reports[2], Check::PUSH_ANSWERED).message, HasSubstr("was not answered"));
}

}  // namespace
}  // namespace jrv::test
