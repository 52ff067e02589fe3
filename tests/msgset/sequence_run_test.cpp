// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Sequences, repeats and answers, over a scripted link that answers at once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "codec/server_builders.h"
#include "msgset/answer.h"
#include "msgset/auto_ping.h"
#include "msgset/message_link.h"
#include "msgset/repeat_run.h"
#include "msgset/sequence_run.h"
#include "msgset/traffic_watch.h"
#include "payload/text_payloads.h"

namespace jrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a vector of their own, so the result can be kept after a temporary packet
// is gone.
Bytes Of(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

// Sends into the watch as the client's events would, and answers each packet
// by its first byte with what the script holds (a close for an empty answer).
class CScriptedLink final : public IMessageLink {
public:
    // Keeps a reference, so the watch must be declared before the link and outlive it.
    explicit CScriptedLink(CTrafficWatch& watch) : watch_(watch) {}

    // Runs wholly inside the call: the send is noted first, then its answers in their order, so by
    // the time this returns the watch already holds them. A failed send leaves no trace in `sent`
    // or in the watch.
    bool SendPacket(const SharedBytes& bytes, const std::string& hexText) override {
        if (failSends) return false;
        sent.push_back(hexText);
        watch_.NoteSent(bytes);
        // Reads the first byte unchecked: packets given to this link must not be empty.
        const auto answer = answers.find(bytes[0]);
        // No entry means silence, which leads to a timeout where an answer is awaited. An entry
        // with an empty list is something else: the connection closes.
        if (answer == answers.end()) return true;
        if (answer->second.empty()) watch_.NoteClosed();
        for (const Bytes& packet : answer->second) watch_.NoteReceived(packet);
        // Combined with an empty answer this would note two closes for one send; the tests use one
        // or the other.
        if (closeAfterAnswer) watch_.NoteClosed();
        return true;
    }
    // Stays true even after a close was noted, so a run learns of closes through the watch and a
    // repeat can go on to its next send.
    bool IsConnected() const override { return true; }
    void Disconnect() override { watch_.NoteClosed(); }

    std::map<uint8_t, std::vector<Bytes>> answers;  // by the sent packet's type byte
    // Holds the hex text of each send, not its bytes; with steps made by `Step` that is the step's
    // name.
    std::vector<std::string> sent;
    bool failSends = false;
    bool closeAfterAnswer = false;  // as a server that answers, then closes

private:
    CTrafficWatch& watch_;
};

// The name also serves as the hex text, so `link.sent` reads as a list of names. The 0 is the
// delay, and without an expectation the step ends at SENT.
SequenceStep Step(std::string name, const PacketPtr& packet, Expectation expect = {}) {
    return {name, Of(packet), name, 0, expect};
}

struct Marks {
    std::vector<std::pair<size_t, StepMark>> marks;
    // The handler holds a pointer to this object, so it must stay in place until the run is over.
    // The text that comes with a mark is dropped.
    StepMarked Handler() {
        return [this](size_t step, StepMark mark, std::string_view) { marks.emplace_back(step, mark); };
    }
};

// Return code 0 within 2000 ms. The time is just an upper limit, since the scripted answers are
// there at once.
constexpr Expectation CODE_0{ExpectKind::RETURN_CODE, 0, 2000};
const Bytes REFUSED_ACK = {0x90, 0x04, 0x40, 0x00, 0x01, 0x01};  // message 1, result 1
using enum StepMark;

TEST(SequenceRunTest, StopsAtTheFirstAnswerThatDiffersAndMarksEachStep) {
    CTrafficWatch watch;
    CScriptedLink link(watch);
    link.answers[MSG_CONNECT] = {Of(PacketConnectResponse(5))};
    // Both steps expect code 0, but the connect is answered with 5, so the ping must not go out.
    const std::vector<SequenceStep> steps = {Step("connect", PacketConnectApiKey("", ""), CODE_0),
                                             Step("ping", PacketPing(), CODE_0)};
    Marks marks;
    const SequenceOutcome outcome = RunSequence(steps, link, watch, false, {}, marks.Handler());
    EXPECT_FALSE(outcome.asExpected);
    // Counts steps, not calls of the handler: the one step got two marks, SENT and then DIFFERED.
    EXPECT_EQ(outcome.marked, 1u);
    EXPECT_EQ(link.sent, (std::vector<std::string>{"connect"}));
    EXPECT_EQ(marks.marks, (std::vector<std::pair<size_t, StepMark>>{{0, SENT}, {0, DIFFERED}}));

    // Told to go on, it sends the rest.
    link.answers[MSG_PING] = {Of(PacketPingResponse())};
    Marks goOn;
    // The connect is answered with 5 again, yet now the ping follows, so two steps are marked. The
    // watch still holds the first run's traffic, and the new run must not take that for its own
    // answers.
    EXPECT_EQ(RunSequence(steps, link, watch, true, {}, goOn.Handler()).marked, 2u);
    EXPECT_EQ(goOn.marks.back(), (std::pair<size_t, StepMark>{1, ANSWERED}));
}

TEST(SequenceRunTest, JudgesEachKindOfExpectation) {
    struct Case {
        const char* what;
        std::vector<Bytes> answer;  // to the save data; none: the server closes
        // Leaves the script without an entry, so the link stays silent; with false, an empty
        // `answer` means a close.
        bool noAnswer;
        Expectation expect;
        StepMark mark;
    };
    // Where an answer is not one to the message, the outcome depends on its kind: a close or an
    // unexpected refusal ends the step as DIFFERED, while a ping reply or a command request is
    // passed over and the wait goes on. The two cases that must time out wait 20 ms to keep the
    // test short.
    const Case cases[] = {
        {"no expectation", {}, true, {}, SENT},
        {"the code", {Of(PacketSaveDataResponse(1))}, false, CODE_0, ANSWERED},
        {"another code", {Of(PacketSaveDataResponse(1))}, false, {ExpectKind::RETURN_CODE, 1, 2000}, DIFFERED},
        {"an auto-ping's reply first",
         {Of(PacketPingResponse()), Of(PacketSaveDataResponse(1))},
         false,
         CODE_0,
         ANSWERED},
        {"a close is no return code", {Of(PacketClose(0))}, false, CODE_0, DIFFERED},
        {"any answer", {Of(PacketSaveDataResponse(1))}, false, {ExpectKind::ANY_ANSWER, 0, 2000}, ANSWERED},
        {"a close is no answer", {Of(PacketClose(0))}, false, {ExpectKind::ANY_ANSWER, 0, 2000}, DIFFERED},
        {"a refusal is no answer", {REFUSED_ACK}, false, {ExpectKind::ANY_ANSWER, 0, 2000},
         DIFFERED},
        {"unless its code is expected", {REFUSED_ACK}, false, {ExpectKind::RETURN_CODE, 1, 2000},
         ANSWERED},
        {"the connection closed", {}, false, CODE_0, DIFFERED},
        {"nothing in time", {}, true, {ExpectKind::ANY_ANSWER, 0, 20}, TIMED_OUT},
        {"a command request is no answer",
         {Of(PacketCommandRequest("c1", {}))},
         false,
         {ExpectKind::ANY_ANSWER, 0, 20},
         TIMED_OUT},
    };
    for (const Case& c : cases) {
        // A new watch and link for each case, so no answer or close carries over into the next.
        CTrafficWatch watch;
        CScriptedLink link(watch);
        if (!c.noAnswer) link.answers[MSG_SAVE_DATA] = c.answer;
        Marks marks;
        // Message number 1, the number that the scripted acknowledgements carry.
        const std::vector<SequenceStep> steps = {
            Step("save", PacketSaveDelimited(std::nullopt, "1", ",;a,1"), c.expect)};
        RunSequence(steps, link, watch, false, {}, marks.Handler());
        // Must end the test when empty, because `back()` on an empty vector is undefined.
        ASSERT_FALSE(marks.marks.empty()) << c.what;
        EXPECT_EQ(marks.marks.back().second, c.mark) << c.what;
    }
}

TEST(SequenceRunTest, ASendThatFailsAndAStopEndTheSequence) {
    CTrafficWatch watch;
    CScriptedLink link(watch);
    link.failSends = true;
    const std::vector<SequenceStep> steps = {Step("ping", PacketPing()), Step("ping2", PacketPing())};
    Marks marks;
    EXPECT_FALSE(RunSequence(steps, link, watch, false, {}, marks.Handler()).asExpected);
    // NOT_SENT stands in place of SENT, and the second ping is not tried.
    EXPECT_EQ(marks.marks, (std::vector<std::pair<size_t, StepMark>>{{0, NOT_SENT}}));

    // A stop during a delay: nothing more is sent.
    link.failSends = false;
    std::vector<SequenceStep> delayed = steps;
    // A minute: the test ends quickly just because the stop interrupts the delay.
    delayed[1].delayMs = 60000;
    std::stop_source stop;
    Marks stopped;
    // The handler asks for the stop at its first call, the SENT mark of step 0, so it is already
    // requested when step 1 would begin its delay.
    const SequenceOutcome outcome =
        RunSequence(delayed, link, watch, false, stop.get_token(), [&](size_t step, StepMark mark, std::string_view) {
            stopped.marks.emplace_back(step, mark);
            stop.request_stop();
        });
    EXPECT_TRUE(outcome.stopped);
    // The one send is from this second run, as the link did not record the failed one before it.
    EXPECT_EQ(link.sent.size(), 1u);
}

TEST(SequenceRunTest, BuildRefusesAMessageTheEncodeActionRefuses) {
    StoredMessage good;
    // Type and fields stay at their defaults, which encode as a ping; the bytes checked at the end
    // show it.
    good.name = "ping";
    StoredMessage bad;
    bad.name = "bad";
    bad.type = MSG_SAVE_DATA;
    bad.variant = SAVE_JSON_FORM1;
    // An object that is never closed, so the JSON check fails.
    bad.fields.dataText = "{";
    std::vector<SequenceStep> steps;
    size_t refused = 0;
    std::string message;
    const std::vector<StoredMessage> messages = {good, bad};
    EXPECT_FALSE(BuildSequence(messages, WireEncoding::GBK, steps, refused, message));
    EXPECT_EQ(refused, 1u);
    EXPECT_EQ(message, "json字符串不符合json格式");
    // All or nothing: the ping before the bad message could be built, yet no step is handed out.
    EXPECT_TRUE(steps.empty());
    // The span leaves out the bad message, and the same list now builds.
    ASSERT_TRUE(BuildSequence(std::span(messages).first(1), WireEncoding::GBK, steps, refused, message));
    EXPECT_EQ(steps[0].hexText, "0XC0 0X00 ");
    EXPECT_EQ(steps[0].bytes, (Bytes{0xC0, 0x00}));
}

TEST(RepeatRunTest, SendsNTimesAndCountsTheAnswers) {
    CTrafficWatch watch;
    CScriptedLink link(watch);
    link.answers[MSG_PING] = {Of(PacketPingResponse())};
    std::vector<RepeatCounts> progress;
    // {3, 0} is three sends with no interval between them.
    const RepeatCounts counts = RunRepeat(Step("ping", PacketPing()), {3, 0}, link, watch, {},
                                          [&](const RepeatCounts& now) { progress.push_back(now); });
    EXPECT_EQ(counts.sent, 3u);
    EXPECT_EQ(counts.answered, 3u);
    EXPECT_EQ(link.sent.size(), 3u);
    ASSERT_FALSE(progress.empty());
    // The last report must already include the final send, or a display fed by it would stop at 2.
    EXPECT_EQ(progress.back().sent, 3u);
}

// A close notice is no answer, and neither is a refusal: each is counted as what it is.
TEST(RepeatRunTest, CountsClosesAndRefusalsApartFromAnswers) {
    struct Case {
        const char* what;
        PacketPtr sent;
        std::vector<Bytes> answer;
        bool thenClose;
        // Refused stands third and closed fourth. They are counted independently, so a refusal
        // followed by a close adds to both: three sends give 3 and 3, more than were sent.
        RepeatCounts counts;
    };
    const Case cases[] = {
        {"a close for want of a connect", PacketPing(), {Of(PacketClose(0))}, true, {3, 0, 0, 3, 0}},
        {"a refused connect", PacketConnectApiKey("D", "K"), {Of(PacketConnectResponse(5))}, false, {3, 0, 3, 0, 0}},
        {"refused, then closed", PacketConnectApiKey("D", "K"), {Of(PacketConnectResponse(5))}, true, {3, 0, 3, 3, 0}},
        {"the connection closed", PacketPing(), {}, false, {3, 0, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        CTrafficWatch watch;
        CScriptedLink link(watch);
        // Keyed by the first byte of the packet sent. The last case stores an empty list, which
        // the link itself turns into a close, so it leaves `thenClose` false.
        link.answers[Of(c.sent)[0]] = c.answer;
        link.closeAfterAnswer = c.thenClose;
        const RepeatCounts counts =
            RunRepeat(Step("message", c.sent), {3, 0}, link, watch, {}, [](const RepeatCounts&) {});
        EXPECT_EQ(counts.sent, c.counts.sent) << c.what;
        EXPECT_EQ(counts.answered, c.counts.answered) << c.what;
        EXPECT_EQ(counts.refused, c.counts.refused) << c.what;
        EXPECT_EQ(counts.closed, c.counts.closed) << c.what;
        EXPECT_EQ(counts.timedOut, c.counts.timedOut) << c.what;
    }
}

// A ping someone else sent meanwhile (an auto-ping), and its reply, are not
// the repeat's: neither beside a save data nor beside repeated pings.
TEST(RepeatRunTest, CountsOnlyTheAnswersToTheRepeatedMessage) {
    struct Case {
        const char* what;
        PacketPtr sent;
        PacketPtr answer;
    };
    // The second case is the harder one: the foreign ping has the same bytes as the repeated one,
    // so neither type nor content can tell the two replies apart.
    const Case cases[] = {
        {"a save data", PacketSaveDelimited(std::nullopt, "1", ",;t,22"), PacketSaveDataResponse(1)},
        {"pings", PacketPing(), PacketPingResponse()},
    };
    for (const Case& c : cases) {
        CTrafficWatch watch;
        CScriptedLink link(watch);
        link.answers[Of(c.sent)[0]] = {Of(c.answer)};
        bool pinged = false;
        const RepeatCounts counts =
            RunRepeat(Step("message", c.sent), {3, 0}, link, watch, {}, [&](const RepeatCounts& now) {
                // Progress may be reported more than once while `sent` is 1; the flag lets the
                // foreign ping in a single time.
                if (now.sent != 1 || pinged) return;
                pinged = true;  // as the auto-ping would, between two sends
                // Noted in the watch directly, past the link: the watch sees four sends and four
                // replies, while the repeat made three and must count three.
                watch.NoteSent(Of(PacketPing()));
                watch.NoteReceived(Of(PacketPingResponse()));
            });
        // Guards the test itself, since without the foreign ping the counts below would be right
        // for no reason.
        EXPECT_TRUE(pinged) << c.what;
        EXPECT_EQ(counts.sent, 3u) << c.what;
        EXPECT_EQ(counts.answered, 3u) << c.what;
        EXPECT_EQ(counts.refused + counts.closed + counts.timedOut, 0u) << c.what;
    }
}

TEST(RepeatRunTest, EveryTMillisecondsRunsUntilStopped) {
    CTrafficWatch watch;
    CScriptedLink link(watch);  // no answers
    std::stop_source stop;
    // A count of 0 means no end, so the stop token is what finishes this run.
    const RepeatCounts counts = RunRepeat(Step("ping", PacketPing()), {0, MIN_ENDLESS_REPEAT_MS}, link, watch,
                                          stop.get_token(), [&](const RepeatCounts& now) {
                                              // Asked for from inside the progress call after the
                                              // fourth send; a fifth would show that the stop is
                                              // not looked at before sending.
                                              if (now.sent == 4) stop.request_stop();
                                          });
    EXPECT_EQ(counts.sent, 4u);
    EXPECT_EQ(counts.answered, 0u);
    // An endless repeat without an interval would flood the link: refused.
    EXPECT_FALSE(RepeatPlanValid({0, 0}));
    // The run checks the plan itself and sends nothing. The empty stop token could not have ended
    // it.
    EXPECT_EQ(RunRepeat(Step("ping", PacketPing()), {0, 0}, link, watch, {}, [](const RepeatCounts&) {}).sent, 0u);
}

TEST(AutoPingTest, PingsAConnectionLeftIdle) {
    CTrafficWatch watch;
    CScriptedLink link(watch);
    watch.NoteSent(Of(PacketConnectApiKey("D", "K")));  // the connection's first send
    {
        CAutoPing autoPing(link, watch);
        autoPing.Start(std::chrono::milliseconds(20));
        // Bounds the wait on a slow machine; normally the pings need a small part of it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The connect noted above is the first of the four sends, so the loop ends after three
        // pings. Handing the counts just seen to the wait means that a ping arriving between the
        // two calls is not missed.
        for (TrafficCounts seen = watch.Counts(); seen.sent < 4; seen = watch.Counts())
            ASSERT_TRUE(watch.WaitForChange(seen, deadline, {}));
        // Stopped before `link.sent` is read: it is a plain vector without a lock, filled by the
        // pings while this thread waits.
        autoPing.Stop();
        EXPECT_FALSE(autoPing.Running());
    }
    // At least three, as another ping may go out between the last count and the stop.
    ASSERT_GE(link.sent.size(), 3u);
    for (const std::string& hex : link.sent) EXPECT_EQ(hex, "0XC0 0X00 ");
}

TEST(AnswerTest, ReturnCodesAndKeepAlive) {
    EXPECT_EQ(AnswerReturnCode(Of(PacketConnectResponse(9))), 9);
    // The message number, 258 or 0x0102, must not be taken for the code.
    EXPECT_EQ(AnswerReturnCode(Of(PacketSaveDataResponse(258))), 0);
    // A ping reply has no code of its own and counts as success.
    EXPECT_EQ(AnswerReturnCode(Of(PacketPingResponse())), 0);
    EXPECT_EQ(AnswerReturnCode(Bytes{0x90, 0x01, 0x00}), NO_RETURN_CODE);  // no acknowledgement follows
    EXPECT_EQ(AnswerReturnCode(Bytes{0x20, 0x01, 0x00}), NO_RETURN_CODE);  // cut short
    // The 5 here is the reason for the close, not an answer to a message.
    EXPECT_EQ(AnswerReturnCode(Of(PacketClose(5))), NO_RETURN_CODE);
    // Values the listing calls wrong still give their code.
    EXPECT_EQ(AnswerReturnCode(Bytes{0x20, 0x02, 0x00, 0x0C}), 12);  // code outside the table
    EXPECT_EQ(AnswerReturnCode(Bytes{0x20, 0x02, 0x05, 0x03}), 3);   // flags outside the table
    EXPECT_EQ(AnswerReturnCode(Bytes{0x20, 0x02, 0x01, 0x02}), 2);   // the announced auth code missing
    // Message number 0x0102, then the result byte 1, which is the code returned.
    EXPECT_EQ(AnswerReturnCode(Bytes{0x90, 0x04, 0x40, 0x01, 0x02, 0x01}), 1);  // a failure

    CTrafficWatch watch;
    EXPECT_EQ(DefaultPingInterval(watch), std::chrono::milliseconds(270000));  // 300 s less 10 %
    watch.NoteSent(Of(PacketConnectApiKey("D", "K")));
    uint16_t keepAlive = 0;
    EXPECT_TRUE(ConnectKeepAlive(Of(PacketConnectAuthInfo("P", "A")), keepAlive));
    EXPECT_EQ(keepAlive, KEEP_ALIVE);
    EXPECT_FALSE(ConnectKeepAlive(Of(PacketPing()), keepAlive));
    // Another protocol name, version and flags: the keep-alive is still where it would be.
    EXPECT_TRUE(ConnectKeepAlive(Bytes{0x10, 0x09, 0x00, 0x03, 'X', 'Y', 'Z', 0x02, 0x00, 0x00, 0x2A}, keepAlive));
    EXPECT_EQ(keepAlive, 42);
    // One byte shorter, so just half of the keep-alive is there and it is refused instead of read
    // past the end.
    EXPECT_FALSE(ConnectKeepAlive(Bytes{0x10, 0x08, 0x00, 0x03, 'X', 'Y', 'Z', 0x02, 0x00, 0x00}, keepAlive));
    // A hand-made connect with a keep-alive of 100 s.
    Bytes connect = Of(PacketConnectApiKey("D", "K"));
    // The same place as in the packet above; 0x0064 is 100.
    connect[9] = 0x00;
    connect[10] = 0x64;
    watch.NoteSent(connect);
    // The later connect replaces the one noted first: 100 s less 10 % is 90 s.
    EXPECT_EQ(DefaultPingInterval(watch), std::chrono::milliseconds(90000));
}

}  // namespace
}  // namespace jrv
