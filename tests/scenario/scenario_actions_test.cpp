// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Each action of a rule, seen by a real client socket: the bytes, their
// timing on the server's clock, their splitting and the closing.
#include <gmock/gmock.h>

#include "scenario_fixture.h"

namespace jrv::test {
namespace {

using ::testing::HasSubstr;

// Puts one scenario at a time on a live server and judges each action by what a client socket then
// receives. Start must come first, since it loads the JSON, starts the server and sets the port
// that Open connects to. The test thread sends packets, the server's handlers answer on the
// network thread, and delayed work waits in the fixture's timers until Advance moves the clock.
// Where an answer must be absent or late, a probe sends a packet the rule leaves alone and checks
// that nothing came before its answer, so hardly any test has to wait in real time.
const Bytes PING_ANSWER = {0xD0, 0x00};

using Probe = ::testing::AssertionResult (*)(TestDevice&);

// Both arguments are spliced in as raw JSON without escaping, so each must be a complete object.
// The fixed rule name turns up again in the log text that the connect test expects.
std::string OneRule(std::string_view match, std::string_view action) {
    return std::string(R"({"format": 1, "rules": [{"name": "the rule", "match": )") + std::string(match) +
           R"(, "action": )" + std::string(action) + "}]}";
}

class ActionTest : public ScenarioFixture {
protected:
    // What comes for the packet handled last once the server's clock moves:
    // nothing before lowMs (the probe is answered first), `size` bytes by highMs.
    Bytes ComesBetween(TestDevice& device, int64_t lowMs, int64_t highMs, size_t size,
                       Probe probe = NothingBeforeASaveAnswer) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // this method returns Bytes.
        EXPECT_TRUE(probe(device));  // the packet has been handled: its timer is set
        // Stops one millisecond short of the earliest time, and the later step ends exactly on
        // highMs. For 200 to 500 the steps are 199 and 301, for 400 to 400 they are 399 and 1.
        Advance(lowMs - 1);
        EXPECT_TRUE(probe(device));
        Advance(highMs - lowMs + 1);
        // Advance has waited for the due timers to run on the network thread, so the bytes are
        // already on their way here.
        return device.Read(size);
    }
};

TEST_F(ActionTest, ConnectRefusedWithTheChosenCodeThenClosedWithItAsReason) {
    Start(OneRule(R"({"type": "connect", "nth": 1})", R"({"kind": "code", "code": 7})"));
    TestDevice first, second;
    Open(first, "dev");
    // Two packets in one read: the connect answer with 7 in its last byte, where an accepted one
    // has 0x00, then a three-byte closing packet whose last byte is the reason.
    EXPECT_EQ(first.Read(7), (Bytes{0x20, 0x02, 0x00, 0x07, 0x40, 0x01, 0x07}));
    EXPECT_TRUE(first.WaitClosed());
    // The same ID on a new connection: the rule's count goes on across connections, so nth 1 is
    // used up.
    OpenAccepted(second, "dev");  // the second connect of the device is not the first
    EXPECT_THAT(AllEntries(), HasSubstr("场景规则作用于设备dev [127.0.0.1:" + std::to_string(first.LocalPort()) +
                                        "] -- 规则1 \"the rule\": code 7"));
    EXPECT_THAT(AllEntries(), HasSubstr("与服务器连接请求失败"));
}

TEST_F(ActionTest, SaveAcknowledgedWithFailure) {
    Start(OneRule(R"({"type": "saveData"})", R"({"kind": "code", "code": 9})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    // 258 is 0x0102, so the two number bytes in the answer differ and a swapped byte order would
    // show.
    ASSERT_TRUE(device.Send(SaveDataPacket(std::nullopt, 258)));
    EXPECT_EQ(device.Read(6), (Bytes{0x90, 0x04, 0x40, 0x01, 0x02, 0x09}));
}

TEST_F(ActionTest, FixedDelayHoldsTheAnswerThatLongAndOthersNot) {
    Start(OneRule(R"({"type": "ping", "every": 2})", R"({"kind": "delay", "ms": 400})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER) << "the first ping is not delayed: it is answered while the clock stands";
    ASSERT_TRUE(device.Send(PingPacket()));
    // The clock has not moved since the ping was sent, so the 400 ms count from its handling.
    EXPECT_EQ(ComesBetween(device, 400, 400, 2), PING_ANSWER);
}

TEST_F(ActionTest, RandomDelayFallsInsideItsRange) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "delay", "ms": 200, "maxMs": 500})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    // Each round leaves the clock 500 ms further on, with the previous answer already read, so
    // every ping gets a fresh delay counted from its own handling.
    for (int ping = 0; ping < 3; ++ping) {
        ASSERT_TRUE(device.Send(PingPacket()));
        EXPECT_EQ(ComesBetween(device, 200, 500, 2), PING_ANSWER);
    }
}

TEST_F(ActionTest, DroppedAnswerNeverComesAndTheNextOneDoes) {
    Start(OneRule(R"({"type": "ping", "nth": 1})", R"({"kind": "drop"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    // With two bytes already read, this shows that the dropped answer did not follow the second
    // one.
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
}

TEST_F(ActionTest, AnswerSentTwice) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "twice"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));
    // Exactly twice: a third copy would arrive ahead of the probe's answer.
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
}

TEST_F(ActionTest, AnswerInPiecesWithGaps) {
    // The six-byte answer falls into three pieces of two, due at 0, 150 and 300 ms.
    Start(OneRule(R"({"type": "saveData"})", R"({"kind": "pieces", "bytes": 2, "gapMs": 150})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(SaveDataPacket(std::nullopt, 258)));
    // The first piece at once, each further one 150 ms after the one before;
    // pings probe, since the rule shapes save data.
    EXPECT_EQ(device.Read(2), (Bytes{0x90, 0x04}));
    EXPECT_EQ(ComesBetween(device, 150, 150, 2, NothingBeforeAPingAnswer), (Bytes{0x40, 0x01}));
    // The call before left the clock at 150, so this one covers 150 to 300.
    EXPECT_EQ(ComesBetween(device, 150, 150, 2, NothingBeforeAPingAnswer), (Bytes{0x02, 0x00}));
    EXPECT_TRUE(NothingBeforeAPingAnswer(device));
}

TEST_F(ActionTest, BytesInPlaceOfTheAnswer) {
    // The last pair has no 0X in front, so the prefix is optional for each pair.
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "hex", "hex": "0X40 0X01 0X6E AB"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(4), (Bytes{0x40, 0x01, 0x6E, 0xAB}));
    // The given bytes replace the ping answer: D0 00 must not follow them.
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
}

TEST_F(ActionTest, CloseAfterTheAnswer) {
    Start(OneRule(R"({"type": "connect"})", R"({"kind": "close", "when": "after", "reason": 3})"));
    TestDevice device;
    // Open instead of OpenAccepted, so that a single read takes the answer and the closing packet
    // together and shows their order.
    Open(device, "dev");
    EXPECT_EQ(device.Read(7), (Bytes{0x20, 0x02, 0x00, 0x00, 0x40, 0x01, 0x03}));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_TRUE(WaitEnded(1));
}

TEST_F(ActionTest, CloseBeforeTheAnswerSendsNothing) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "close", "when": "before"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    // An empty read means that neither the ping answer nor a closing packet came. The rule gives
    // no reason, unlike the one that closes after the answer.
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
    // Sent while the server is not reading this connection, so the ping waits unread in the socket
    // buffers.
    ASSERT_TRUE(device.Send(PingPacket()));
    Advance(399);
    // A connection that is not read answers no probe: only a wait shows that
    // the next ping stays unanswered.
    EXPECT_TRUE(device.Read(1, std::chrono::milliseconds(100)).empty());
    Advance(1);
    // The ping is not sent again: the one that waited is answered once reading resumes at 400 ms.
    EXPECT_EQ(device.Read(2), PING_ANSWER);
}

TEST_F(ActionTest, PushAtATimeAfterTheConnect) {
    Start(OneRule(R"({"type": "connect"})", R"({"kind": "push", "data": "abc", "ms": 300})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    // A two-byte head, a two-byte length and the 36-byte command ID, then a four-byte length and
    // the three data bytes: 47 in all.
    const Bytes command = ComesBetween(device, 300, 300, 2 + 2 + 36 + 4 + 3);
    // Fatal, because the lines below index into the packet and step back from its end.
    ASSERT_EQ(command.size(), 47u);
    EXPECT_EQ(command[0], 0xA0);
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
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));  // no push after the first
    ASSERT_TRUE(device.Send(PingPacket()));
    // Again 47 bytes, but made up differently: two of ping answer, then a 45-byte command with one
    // data byte. The rule has no ms, so the push comes without moving the clock.
    const Bytes got = device.Read(2 + 2 + 2 + 36 + 4 + 1);
    ASSERT_EQ(got.size(), 47u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 2), PING_ANSWER);
    EXPECT_EQ(got[2], 0xA0);
}

TEST_F(ActionTest, RulesSwitchedOffApplyNot) {
    Start(OneRule(R"({"type": "ping"})", R"({"kind": "drop"})"));
    // The scenario stays loaded and only its rules are switched off, before the device connects,
    // so no packet meets them.
    run->SetRulesEnabled(false);
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
}

TEST_F(ActionTest, FirstMatchingRuleInOrderWinsAndGlobsPickDevices) {
    // The sensor's ping fits both rules, so their order decides: were the second to win, its
    // answer would be dropped. The lamp fits only the second.
    Start(R"({"format": 1, "rules": [
        {"name": "sensors", "match": {"type": "ping", "deviceId": "sensor-*"}, "action": {"kind": "twice"}},
        {"name": "everyone", "match": {"type": "ping"}, "action": {"kind": "drop"}}]})");
    TestDevice sensor, other;
    OpenAccepted(sensor, "sensor-1");
    OpenAccepted(other, "lamp");
    ASSERT_TRUE(sensor.Send(PingPacket()));
    ASSERT_TRUE(other.Send(PingPacket()));
    EXPECT_EQ(sensor.Read(4), (Bytes{0xD0, 0x00, 0xD0, 0x00}));
    EXPECT_TRUE(NothingBeforeASaveAnswer(other));
}

TEST_F(ActionTest, TimeWindowSinceTheConnection) {
    Start(OneRule(R"({"type": "ping", "fromMs": 10000})", R"({"kind": "drop"})"));
    TestDevice device;
    OpenAccepted(device, "dev");
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), PING_ANSWER);
    // Moved only after the first answer was read, which pins that ping to 0 ms after the
    // connection. The second comes at exactly 10000, so fromMs itself belongs to the window.
    Advance(10000);
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
}

}  // namespace
}  // namespace jrv::test
