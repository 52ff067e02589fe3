// Each action of a rule, seen by a real client socket: the bytes, their
// timing (measured, with a tolerance), their splitting and the closing.
#include <gmock/gmock.h>

#include "scenario_fixture.h"

namespace jrv::test {
namespace {

using ::testing::HasSubstr;

// Starts the server with one or two rules, plays a device over a socket and compares the bytes it
// receives with what the rule's action should produce. OneRule builds the scenario text, and the
// fixture's Start reads it and attaches the run to the server. Delays and gaps are measured in
// real time with SteadyTime, while offsetMs moves just the clock that rules and checks read. Quiet
// is used after a read to show that no further bytes follow.
const Bytes PING_ANSWER = {0xD0, 0x00};
// Generous upper bounds: a loaded machine (sanitizers, parallel tests) is slow.
constexpr int64_t LATE_MS = 1500;

// Both arguments are pasted in unchanged, so they must be complete JSON objects. The fixed name
// "the rule" turns up again in the log entry that a test looks for.
std::string OneRule(std::string_view match, std::string_view action) {
    return std::string(R"({"format": 1, "rules": [{"name": "the rule", "match": )") + std::string(match) +
           R"(, "action": )" + std::string(action) + "}]}";
}

class ActionTest : public ScenarioFixture {};

TEST_F(ActionTest, ConnectRefusedWithTheChosenCodeThenClosedWithItAsReason) {
    Start(OneRule(R"({"type": "connect", "nth": 1})", R"({"kind": "code", "code": 7})"));
    TestDevice first, second;
    Open(first, "dev");
    // Two packets arrive in one read: the connect answer with code 7 as its last byte, then a
    // close packet with the same 7 as reason.
    EXPECT_EQ(first.Read(7), (Bytes{0x20, 0x02, 0x00, 0x07, 0x40, 0x01, 0x07}));
    EXPECT_TRUE(first.WaitClosed());
    // Packets are counted by device ID across connections; a count that began anew with each
    // socket would refuse this connect as well.
    OpenAccepted(second, "dev");  // the second connect of the device is not the first
    EXPECT_THAT(AllEntries(), HasSubstr("场景规则作用于设备dev [127.0.0.1:" + std::to_string(first.LocalPort()) +
                                        "] -- 规则1 \"the rule\": code 7"));
    EXPECT_THAT(AllEntries(), HasSubstr("与服务器连接请求失败"));
}

TEST_F(ActionTest, SaveAcknowledgedWithFailure) {
    Start(OneRule(R"({"type": "saveData"})", R"({"kind": "code", "code": 9})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    // 258 is 0x0102, two different non-zero bytes, so a swapped byte order in the acknowledgement
    // would show. The 9 of the rule is its last byte.
    ASSERT_TRUE(device.Send(SaveDataPacket(std::nullopt, 258)));
    EXPECT_EQ(device.Read(6), (Bytes{0x90, 0x04, 0x40, 0x01, 0x02, 0x09}));
}

TEST_F(ActionTest, FixedDelayHoldsTheAnswerThatLongAndOthersNot) {
    Start(OneRule(R"({"type": "ping", "every": 2})", R"({"kind": "delay", "ms": 400})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    for (int ping = 1; ping <= 2; ++ping) {
        // Taken before the send, so travel time can only lengthen the measured span and the lower
        // bound of 400 ms holds. The upper bound needs the tolerance.
        const auto sent = SteadyTime::now();
        ASSERT_TRUE(device.Send(PingPacket()));
        EXPECT_EQ(device.Read(2), PING_ANSWER);
        const int64_t took = MsSince(sent);
        if (ping == 1) {
            EXPECT_LT(took, 400) << "the first ping is not delayed";
        } else {
            EXPECT_GE(took, 400);
            EXPECT_LT(took, 400 + LATE_MS);
        }
    }
}

TEST_F(ActionTest, RandomDelayFallsInsideItsRange) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "delay", "ms": 200, "maxMs": 500})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    // Repeats the ping because the delay is drawn from a range; one sample would say little about
    // its bounds.
    for (int ping = 0; ping < 3; ++ping) {
        const auto sent = SteadyTime::now();
        ASSERT_TRUE(device.Send(PingPacket()));
        EXPECT_EQ(device.Read(2), PING_ANSWER);
        EXPECT_GE(MsSince(sent), 200);
        EXPECT_LT(MsSince(sent), 500 + LATE_MS);
    }
}

TEST_F(ActionTest, DroppedAnswerNeverComesAndTheNextOneDoes) {
    Start(OneRule(R"({"type": "ping", "nth": 1})", R"({"kind": "drop"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    // The silence shows the drop. The second Quiet below shows that the dropped answer is not sent
    // late, after the next one.
    EXPECT_TRUE(device.Quiet());
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    EXPECT_TRUE(device.Quiet());
}

TEST_F(ActionTest, AnswerSentTwice) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "twice"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));
    EXPECT_TRUE(device.Quiet());
}

TEST_F(ActionTest, AnswerInPiecesWithGaps) {
    // The acknowledgement has 6 bytes, so pieces of 2 make three sends with two gaps, about 300 ms
    // in all.
    Start(OneRule(R"({"type": "saveData"})", R"({"kind": "pieces", "bytes": 2, "gapMs": 150})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(SaveDataPacket(std::nullopt, 258)));
    std::vector<int64_t> arrivals;
    Bytes got;
    const auto sent = SteadyTime::now();
    for (int piece = 0; piece < 3; ++piece) {
        const Bytes bytes = device.Read(2);
        // Stores the arrival time even if the read came back short, so the three indexes used
        // below exist in any case.
        arrivals.push_back(MsSince(sent));
        got.insert(got.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(got, (Bytes{0x90, 0x04, 0x40, 0x01, 0x02, 0x00}));
    // Less than the 150 ms of the rule, since a piece that is read late shortens the measured gap
    // to the next one.
    EXPECT_GE(arrivals[1] - arrivals[0], 100);
    EXPECT_GE(arrivals[2] - arrivals[1], 100);
    EXPECT_LT(arrivals[2], 300 + LATE_MS);
}

TEST_F(ActionTest, BytesInPlaceOfTheAnswer) {
    // The text mixes bytes with and without the 0X prefix; both forms are taken. The bytes replace
    // the ping answer, so nothing follows them.
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "hex", "hex": "0X40 0X01 0X6E AB"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(4), (Bytes{0x40, 0x01, 0x6E, 0xAB}));
    EXPECT_TRUE(device.Quiet());
}

TEST_F(ActionTest, CloseAfterTheAnswer) {
    Start(OneRule(R"({"type": "connect"})", R"({"kind": "close", "when": "after", "reason": 3})"));
    TestDevice device;
    Open(device, "dev");
    // The connect is accepted with code 0 first; the close packet with reason 3 comes behind it.
    EXPECT_EQ(device.Read(7), (Bytes{0x20, 0x02, 0x00, 0x00, 0x40, 0x01, 0x03}));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_TRUE(WaitEnded(1));
}

TEST_F(ActionTest, CloseBeforeTheAnswerSendsNothing) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "close", "when": "before"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    // An empty read means that neither the answer nor a close packet was sent before the
    // connection closed.
    EXPECT_TRUE(device.Read(1).empty());
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_TRUE(WaitEnded(1));  // the server forgot the device
}

TEST_F(ActionTest, StopReadingHoldsTheNextPacketsAnswer) {
    Start(OneRule(R"({"type": "ping", "nth": 1})", R"({"kind": "stopReading", "ms": 400})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);  // the packet itself is answered
    // The second ping is sent while the server is not reading, so its bytes wait until the pause
    // ends. The pause began before this moment, which is why the lower bound is 300 and not 400.
    const auto sent = SteadyTime::now();
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    EXPECT_GE(MsSince(sent), 300);  // some of the 400 ms passed before this send
    EXPECT_LT(MsSince(sent), 400 + LATE_MS);
}

TEST_F(ActionTest, PushAtATimeAfterTheConnect) {
    Start(OneRule(R"({"type": "connect"})", R"({"kind": "push", "data": "abc", "ms": 300})"));
    TestDevice device;
    // Starts before the connect, so the 300 ms that the push waits after it lie wholly inside the
    // measured span.
    const auto sent = SteadyTime::now();
    OpenAccepted(device, "dev");
    const Bytes command = device.Read(2 + 2 + 36 + 4 + 3);
    EXPECT_GE(MsSince(sent), 300);
    ASSERT_EQ(command.size(), 47u);
    EXPECT_EQ(command[0], 0xA0);
    // The command ends with a four-byte body length, high byte first, and the body: 3 and then
    // "abc".
    EXPECT_EQ(Bytes(command.end() - 7, command.end()), (Bytes{0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'}));
    EXPECT_THAT(AllEntries(), HasSubstr("发送到设备dev [127.0.0.1:" + std::to_string(device.LocalPort()) +
                                        "] -- 成功下发命令请求"));
}

TEST_F(ActionTest, PushAfterTheNthPacket) {
    Start(OneRule(R"({"type": "ping", "nth": 2})", R"({"kind": "push", "data": "x"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    EXPECT_TRUE(device.Quiet());
    ASSERT_TRUE(device.Send(PingPacket()));
    // One read takes both packets, 2 bytes of ping answer and 45 of command. The answer must come
    // first, so the command's type byte stands at index 2.
    const Bytes got = device.Read(2 + 2 + 2 + 36 + 4 + 1);
    ASSERT_EQ(got.size(), 47u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 2), PING_ANSWER);
    EXPECT_EQ(got[2], 0xA0);
}

TEST_F(ActionTest, RulesSwitchedOffApplyNot) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "drop"})"));
    // Switched off before the device connects; the scenario stays loaded, but its drop rule has no
    // effect on the ping.
    run->SetRulesEnabled(false);
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
}

TEST_F(ActionTest, FirstMatchingRuleInOrderWinsAndGlobsPickDevices) {
    Start(R"({"format": 1, "rules": [
        {"name": "sensors", "match": {"type": "ping", "deviceId": "sensor-*"}, "action": {"kind": "twice"}},
        {"name": "everyone", "match": {"type": "ping"}, "action": {"kind": "drop"}}]})");
    TestDevice sensor, other;
    OpenAccepted(sensor, "sensor-1");
    OpenAccepted(other, "lamp");
    // The ID sensor-1 fits both rules and gets the first one, two answers. The lamp fits the
    // second rule alone and gets none.
    ASSERT_TRUE(sensor.Send(PingPacket()));
    ASSERT_TRUE(other.Send(PingPacket()));
    EXPECT_EQ(sensor.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));
    EXPECT_TRUE(other.Quiet());
}

TEST_F(ActionTest, TimeWindowSinceTheConnection) {
    Start(OneRule(R"({"type": "ping", "fromMs": 10000})", R"({"kind": "drop"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    // The answer to the first ping was read before this move, so that ping was judged outside the
    // window. The offset alone brings the connection's age to at least 10000 ms, the start of the
    // window.
    offsetMs += 10000;
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_TRUE(device.Quiet());
}

}  // namespace
}  // namespace jrv::test
