// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of CCloudClient against a real TCP peer on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "client/receive_stream.h"
#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "event_recorder.h"
#include "test_peer.h"

namespace jrv {
namespace {

using namespace std::chrono_literals;
using test::Allowed;
using test::ClientEvent;
using test::EventRecorder;
using test::Received;
using test::Sent;
using test::Status;
using test::TooLong;
using test::TestPeer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

std::vector<uint8_t> Bytes(std::string_view hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(HexTextToBytes(hex, bytes)) << hex;
    return bytes;
}

std::string Hex(std::string_view hex) { return BytesToHexText(Bytes(hex)); }

class CloudClientTest : public ::testing::Test {
protected:
    CloudClientTest() { client->SetServer("127.0.0.1", peer.Port()); }

    void Send(std::string_view hex) { client->SendPacket(Bytes(hex), std::string(hex)); }

    // Sends the first packet and takes the connection on the peer's side.
    void Connect() {
        Send("C0 00");
        ASSERT_TRUE(peer.Accept());
        ASSERT_EQ(peer.Read(2), Bytes("C0 00"));
        recorder.Forget();
    }

    // Returns once everything the client's network thread had queued has run;
    // a no-op round trip, since a connection is open.
    void Settle() { EXPECT_EQ(client->ConnectIfNeeded(), ALREADY_CONNECTED); }

    TestPeer peer;
    EventRecorder recorder;
    std::unique_ptr<CCloudClient> client = std::make_unique<CCloudClient>(recorder.Events());
};

TEST_F(CloudClientTest, FailedConnectShowsTheStatusAndSendsNothing) {
    test::RefusingPort refusing;
    test::SilentPort silent;
    struct Case {
        std::string host;
        int port;
        std::string reason;  // in ConnectFailureText
    };
    const Case cases[] = {
        {"no-such-host.invalid", peer.Port(), ""},  // not found, or no resolver answer in time
        {"127.0.0.1", refusing.Port(), "Connection refused"},
        {"127.0.0.1", 65536 + peer.Port(), "port out of range"},  // admitted by the page, unusable
        {"127.0.0.1", silent.Port(), "timed out after 200 ms"},    // never answers: the time-out ends it
    };
    client->SetConnectTimeout(200ms);
    for (const Case& c : cases) {
        client->SetServer(c.host, c.port);
        Send("C0 00");
        EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECT_FAILED))) << c.host << ":" << c.port;
        EXPECT_FALSE(client->IsConnected());
        EXPECT_THAT(client->ConnectFailureText(), ::testing::HasSubstr(c.reason));
        EXPECT_FALSE(client->ConnectFailureText().empty());
        recorder.Forget();
    }
    client->SetServer("127.0.0.1", peer.Port());
    Send("D0 00");
    EXPECT_EQ(client->ConnectFailureText(), "");
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(2), Bytes("D0 00"));  // the first bytes that ever reached the peer
}

TEST_F(CloudClientTest, FirstSendConnectsThenSendsAndTheSecondKeepsTheStatus) {
    Send("C0 00");
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Sent("C0 00")));
    EXPECT_TRUE(client->IsConnected());
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(2), Bytes("C0 00"));

    // The sent packet is reported by the caller's text, as typed.
    Send("0xc0   00 ");
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Sent("C0 00"), Sent("0xc0   00 ")));
    EXPECT_EQ(peer.Read(2), Bytes("C0 00"));
}

TEST_F(CloudClientTest, EmptyBytesConnectButSendNothing) {
    client->SendPacket({}, " \r\n");
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true)));
    ASSERT_TRUE(peer.Accept());
    Send("D0 00");
    EXPECT_EQ(peer.Read(2), Bytes("D0 00"));
}

TEST_F(CloudClientTest, SendsFromAnotherThread) {
    std::thread worker([&] { Send("C0 00"); });
    worker.join();
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Sent("C0 00")));
}

// A packet of the given total size: type, remaining length, body.
std::vector<uint8_t> PacketOfSize(size_t total) {
    for (size_t lengthBytes = 1; lengthBytes <= 4; ++lengthBytes) {
        const size_t remaining = total - 1 - lengthBytes;
        if (remaining >= (size_t{1} << (7 * lengthBytes))) continue;
        std::vector<uint8_t> packet{0x80};
        for (size_t value = remaining, i = 0; i < lengthBytes; ++i, value >>= 7) {
            packet.push_back(static_cast<uint8_t>((value & 0x7F) | (i + 1 < lengthBytes ? 0x80 : 0)));
        }
        for (size_t i = 0; packet.size() < total; ++i) packet.push_back(static_cast<uint8_t>(i * 31));
        return packet;
    }
    return {};
}

TEST_F(CloudClientTest, LongPacketInPiecesIsReportedOnceWhenComplete) {
    Connect();
    // 3000 bytes cut inside the length field and twice more; 70000 bytes, more
    // than one receive takes, in one piece.
    const std::vector<uint8_t> packet = PacketOfSize(3000), larger = PacketOfSize(70000);
    ASSERT_EQ(packet[1], 0xB5);  // remaining length 2997 in two bytes
    const std::span<const uint8_t> bytes(packet);
    peer.Send(bytes.subspan(0, 2));
    peer.Send(bytes.subspan(2, 1));
    peer.Send(bytes.subspan(3, 1500));
    peer.Send(bytes.subspan(1503));
    peer.Send(larger);
    peer.Send(Bytes("D0 00"));
    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 3));
    EXPECT_THAT(recorder.All(), ElementsAre(Received(BytesToHexText(packet)), Received(BytesToHexText(larger)),
                                            Received(Hex("D0 00"))));
}

TEST_F(CloudClientTest, EveryWholePacketOfAReceiveIsReportedInOrder) {
    Connect();
    // Two whole packets and the start of a third in one chunk.
    peer.Send(Bytes("C0 00 D0 00 20 02 00"));
    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 2));
    peer.Send(Bytes("00"));
    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 3));
    EXPECT_THAT(recorder.All(),
                ElementsAre(Received(Hex("C0 00")), Received(Hex("D0 00")), Received(Hex("20 02 00 00"))));
    // One notification per receive (a small write arrives whole on loopback).
    EXPECT_THAT(recorder.BatchSizes(), ElementsAre(2, 1));
}

TEST(ReceivedCopyTest, CarriesEachPacketAndItsTextOutOfTheClientsBuffers) {
    // Two packets after a consumed one, as the receive buffer holds them.
    const std::vector<uint8_t> received = Bytes("C0 00 20 02 00 00 D0 00");
    const std::vector<PacketPlace> places = {{2, 4}, {6, 2}};
    std::string buffer;
    const ReceivedCopy copy(ReceivedPackets(received, places, buffer, {}));
    EXPECT_EQ(std::vector<uint8_t>(copy.Bytes().begin(), copy.Bytes().end()), Bytes("20 02 00 00 D0 00"));
    std::vector<std::string> texts;
    std::string reused = "left over";
    copy.ForEachText(reused, [&](std::string_view text) { texts.emplace_back(text); });
    EXPECT_THAT(texts, ElementsAre(Hex("20 02 00 00"), Hex("D0 00")));
}

TEST(ReceivedCopyTest, HoldsTheStreamsBlockWhichTheStreamTakesAgainOnlyOnceFree) {
    // 16,000-byte packets (a two-byte length), one per receive.
    auto packet = [](uint8_t fill) {
        std::vector<uint8_t> bytes(16000, fill);
        bytes[0] = 0x30;
        bytes[1] = (15997 & 0x7F) | 0x80;
        bytes[2] = 15997 >> 7;
        return bytes;
    };
    CReceiveStream stream(DEFAULT_MAX_PACKET);
    std::string textBuffer;
    auto receive = [&](const std::vector<uint8_t>& bytes) {
        const std::span<uint8_t> room = stream.Room();
        std::copy(bytes.begin(), bytes.end(), room.begin());
        EXPECT_EQ(stream.Take(bytes.size()), StreamOutcome::MORE);
        return room.data();
    };
    const uint8_t* const first = receive(packet(1));
    const uint8_t* const firstEnd = first + stream.BufferSize();
    auto copy = std::make_unique<ReceivedCopy>(
        ReceivedPackets(stream.Received(), stream.Places(), textBuffer, {}, &stream.Block()));
    stream.Consume();
    auto inFirst = [&](const uint8_t* at) { return at >= first && at < firstEnd; };
    const size_t receives = 3 * (stream.BufferSize() / 16000 + 1);  // past a few blocks
    bool movedOn = false;
    for (size_t i = 0; i < receives; ++i) {
        const uint8_t* const at = receive(packet(2));
        stream.Consume();
        movedOn = movedOn || !inFirst(at);
        EXPECT_TRUE(!movedOn || !inFirst(at)) << "a held block was written again, receive " << i;
    }
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(std::ranges::equal(copy->Bytes(), packet(1))) << "the held bytes changed";
    std::vector<std::string> texts;
    std::string reused;
    copy->ForEachText(reused, [&](std::string_view text) { texts.emplace_back(text); });
    EXPECT_TRUE(texts == std::vector<std::string>{BytesToHexText(packet(1))});

    // Freed, it is taken again once the block in use is held in its turn, as a
    // reader one receive behind holds each.
    copy.reset();
    bool backInFirst = false;
    for (size_t i = 0; i < receives && !backInFirst; ++i) {
        backInFirst = inFirst(receive(packet(3)));
        copy = std::make_unique<ReceivedCopy>(
            ReceivedPackets(stream.Received(), stream.Places(), textBuffer, {}, &stream.Block()));
        stream.Consume();
    }
    EXPECT_TRUE(backInFirst) << "the freed block was not taken again";
}

TEST(ReceiveStreamTest, ALargePacketsRoomIsMadeOnceAtItsAnnouncedLength) {
    // Longer than the usual buffer; its last piece is shorter than a receive.
    const size_t length = 5 * CReceiveStream::RECEIVE_CHUNK + 100, remaining = length - 4;
    std::vector<uint8_t> packet(length, 7);
    packet[0] = 0x30;
    packet[1] = static_cast<uint8_t>((remaining & 0x7F) | 0x80);
    packet[2] = static_cast<uint8_t>(((remaining >> 7) & 0x7F) | 0x80);
    packet[3] = static_cast<uint8_t>(remaining >> 14);
    CReceiveStream stream(DEFAULT_MAX_PACKET);
    size_t fed = 0;
    auto receive = [&](size_t count) {
        const std::span<uint8_t> room = stream.Room();
        ASSERT_GE(room.size(), count);
        std::copy_n(packet.begin() + static_cast<ptrdiff_t>(fed), count, room.begin());
        fed += count;
        stream.Take(count);
    };
    receive(10);
    stream.Consume();
    receive(length - 10 - 50);
    stream.Consume();
    const uint8_t* const block = stream.Received().data();
    receive(50);
    EXPECT_EQ(stream.Received().data(), block) << "moved to another block for the last piece";
    EXPECT_EQ(stream.BufferSize(), length);
    ASSERT_EQ(stream.Places().size(), 1u);
    EXPECT_EQ(stream.Places()[0].length, length);
}

TEST_F(CloudClientTest, PacketAnnouncingMoreThanTheLimitClosesAfterThePacketsBeforeIt) {
    // The limit counts the whole packet: type byte, length bytes and remaining length.
    struct Case {
        uint64_t limit;
        std::string_view stream;
        std::vector<ClientEvent> expected;
    };
    const std::vector<Case> cases = {
        // Refused from its length field alone, before its body comes.
        {100, "D0 00 80 63 00", {Received(Hex("D0 00")), TooLong(101, 100), Status(STATUS_PACKET_TOO_LONG), Allowed(false)}},
        // A whole oversized packet in one receive is refused too.
        {3, "80 02 00 00", {TooLong(4, 3), Status(STATUS_PACKET_TOO_LONG), Allowed(false)}},
        // Exactly the limit is taken.
        {4, "80 02 00 00", {Received(Hex("80 02 00 00"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        client = std::make_unique<CCloudClient>(recorder.Events());
        client->SetServer("127.0.0.1", peer.Port());
        client->SetMaxPacket(c.limit);
        Connect();
        peer.Send(Bytes(c.stream));
        ASSERT_TRUE(recorder.WaitForCount(c.expected.back().kind, 1));
        EXPECT_EQ(recorder.All(), c.expected);
        client.reset();
        EXPECT_TRUE(peer.WaitForEnd());
        recorder.Forget();
    }
}

TEST_F(CloudClientTest, BrokenFramingClosesAndTheNextConnectionStartsClean) {
    Connect();
    peer.Send(Bytes("D0 00 30 FF FF FF FF"));
    ASSERT_TRUE(recorder.WaitForEvent(Allowed(false)));
    EXPECT_THAT(recorder.All(), ElementsAre(Received(Hex("D0 00")), Status(STATUS_NOT_JRV), Allowed(false)));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(peer.WaitForEnd());

    recorder.Forget();
    Connect();
    peer.Send(Bytes("D0 00"));
    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 1));
    EXPECT_THAT(recorder.All(), ElementsAre(Received(Hex("D0 00"))));
}

TEST_F(CloudClientTest, ServerCloseOrResetEndsTheConnection) {
    struct Case {
        void (TestPeer::*end)();
        std::string_view status;
    };
    const Case cases[] = {
        {&TestPeer::Close, STATUS_SERVER_CLOSED},
        {&TestPeer::Reset, STATUS_RECEIVE_FAILED},
    };
    for (const Case& c : cases) {
        Connect();
        // The start of a packet left behind must not join the next stream.
        peer.Send(Bytes("20 02 00"));
        (peer.*c.end)();
        ASSERT_TRUE(recorder.WaitForEvent(Allowed(false)));
        EXPECT_THAT(recorder.All(), ElementsAre(Status(c.status), Allowed(false))) << c.status;
        EXPECT_FALSE(client->IsConnected());

        Send("C0 00");
        EXPECT_THAT(recorder.All(), ElementsAre(Status(c.status), Allowed(false), Status(STATUS_CONNECTED),
                                                Allowed(true), Sent("C0 00")));
        ASSERT_TRUE(peer.Accept());
        peer.Send(Bytes("D0 00"));
        ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 1));
        EXPECT_EQ(recorder.All().back(), Received(Hex("D0 00")));
        client->Disconnect();
        recorder.Forget();
    }
}

TEST_F(CloudClientTest, UserDisconnectDuringAReceiveKeepsItsStatus) {
    client->Disconnect();  // nothing open: nothing happens
    EXPECT_THAT(recorder.All(), IsEmpty());

    Connect();
    client->Disconnect();
    EXPECT_TRUE(peer.WaitForEnd());
    client->Disconnect();  // again nothing; also lets the ended receive come back
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_USER_DISCONNECTED), Allowed(false)));
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(CloudClientTest, SendRightAfterDisconnectKeepsTheNewConnection) {
    Connect();
    client->Disconnect();
    Send("C0 00");
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(2), Bytes("C0 00"));
    Settle();
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_USER_DISCONNECTED), Allowed(false), Status(STATUS_CONNECTED),
                                            Allowed(true), Sent("C0 00")));
    EXPECT_TRUE(client->IsConnected());
    peer.Send(Bytes("D0 00"));
    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 1));
}

TEST_F(CloudClientTest, DisconnectEndsASendBlockedOnAPeerThatDoesNotRead) {
    // Far more than the socket buffers of both ends hold.
    const std::vector<uint8_t> huge(32 << 20, 0x55);
    SendOutcome outcome = SendOutcome::SENT;
    std::thread worker([&] { outcome = client->SendPacket(huge, "huge"); });
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(recorder.WaitForEvent(Allowed(true)));
    client->Disconnect();
    worker.join();
    client->Disconnect();  // nothing open: only lets the aborted send come back
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Status(STATUS_USER_DISCONNECTED),
                                            Allowed(false)));
    EXPECT_EQ(outcome, SendOutcome::SEND_FAILED);
}

// Sends started while one runs wait their turn, whichever threads start them,
// and go out in order over the one connection; each one's end is told after
// its own notifications.
TEST_F(CloudClientTest, SendsStartedWhileOneRunsGoOutInOrder) {
    std::mutex lock;
    std::vector<std::pair<SendOutcome, size_t>> ended;  // with the packets sent by then
    const SendDone done = [&](SendOutcome outcome) {
        const size_t sent = recorder.Texts(ClientEvent::SENT).size();
        std::lock_guard guard(lock);
        ended.emplace_back(outcome, sent);
    };
    client->StartSend(Bytes("C0 00"), "first", done);
    client->StartSend({}, " ", done);
    client->StartSend(Bytes("D0 00"), "second", done);
    EXPECT_EQ(client->ConnectIfNeeded(), ALREADY_CONNECTED);  // its turn came after the first's connect
    std::thread other([&] { EXPECT_EQ(client->SendPacket(Bytes("E0 00"), "third"), SendOutcome::SENT); });
    other.join();
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(6), Bytes("C0 00 D0 00 E0 00"));
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Sent("first"), Sent("second"),
                                            Sent("third")));
    std::lock_guard guard(lock);
    EXPECT_THAT(ended, ElementsAre(Pair(SendOutcome::SENT, 1u), Pair(SendOutcome::NOTHING_TO_SEND, 1u),
                                   Pair(SendOutcome::SENT, 2u)));
}

// A send queued behind one whose connect failed tries a connect of its own.
TEST_F(CloudClientTest, EachQueuedSendTriesItsOwnConnect) {
    test::RefusingPort refusing;
    client->SetServer("127.0.0.1", refusing.Port());
    std::promise<SendOutcome> first;
    client->StartSend(Bytes("C0 00"), "first", [&](SendOutcome outcome) { first.set_value(outcome); });
    EXPECT_EQ(client->SendPacket(Bytes("C0 00"), "second"), SendOutcome::CONNECT_FAILED);
    EXPECT_EQ(first.get_future().get(), SendOutcome::CONNECT_FAILED);
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECT_FAILED), Status(STATUS_CONNECT_FAILED)));
}

// StartSend returns at once, the connect going on; a cancel that finds it ends
// the send as a failed connect and is used up, so the next connect is tried.
TEST_F(CloudClientTest, ACancelEndsTheConnectOfAStartedSendAndIsUsedUp) {
    test::SilentPort silent;
    client->SetServer("127.0.0.1", silent.Port());
    std::promise<SendOutcome> ended;
    client->StartSend(Bytes("C0 00"), "never", [&](SendOutcome outcome) { ended.set_value(outcome); });
    client->Disconnect();  // nothing open: only a round trip, by which the attempt is under way
    client->CancelConnect();
    EXPECT_EQ(ended.get_future().get(), SendOutcome::CONNECT_FAILED);
    EXPECT_EQ(client->ConnectFailureText(), "cancelled");
    client->SetServer("127.0.0.1", peer.Port());
    EXPECT_EQ(client->SendPacket(Bytes("C0 00"), "again"), SendOutcome::SENT);
    EXPECT_THAT(recorder.All(), ElementsAre(Status(STATUS_CONNECT_FAILED), Status(STATUS_CONNECTED), Allowed(true),
                                            Sent("again")));
}

// What went out comes back as its bytes with the client's reading of them; the
// text given with them is carried as it is and never read.
TEST_F(CloudClientTest, ASentPacketComesBackWithTheClientsReadingOfIt) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string deviceId;
        std::optional<uint16_t> keepAlive;
    };
    auto of = [](const PacketPtr& packet) {
        const std::span<const uint8_t> bytes = PacketBytes(*packet);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const Case cases[] = {
        {"first method", of(PacketConnectApiKey("dev-7", "key")), "dev-7", KEEP_ALIVE},
        {"second method: no device ID", of(PacketConnectAuthInfo("P1", "auth")), "", KEEP_ALIVE},
        {"another protocol name", {0x10, 0x09, 0x00, 0x03, 'X', 'Y', 'Z', 0x02, 0x00, 0x00, 0x2A}, "", 42},
        {"a ping", of(PacketPing()), "", std::nullopt},
    };
    std::mutex lock;
    std::vector<SentPacket> sent;
    CloudClientEvents events;
    events.packetSent = [&](const SentPacket& packet) {
        std::lock_guard guard(lock);
        sent.push_back(packet);
    };
    CCloudClient own(events);
    own.SetServer("127.0.0.1", peer.Port());
    for (const Case& c : cases) EXPECT_EQ(own.SendPacket(c.bytes, "not the packet's text"), SendOutcome::SENT);
    std::lock_guard guard(lock);
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
        const Case& c = cases[i];
        const SentPacket& packet = sent[i];
        EXPECT_EQ(packet.bytes, c.bytes) << c.what;
        EXPECT_EQ(packet.hexText, "not the packet's text") << c.what;
        const std::span<const uint8_t> id = packet.facts.connectDeviceId;
        EXPECT_EQ(std::string(id.begin(), id.end()), c.deviceId) << c.what;
        if (!id.empty()) {  // read from the bytes that went, in place
            EXPECT_TRUE(id.data() >= packet.bytes.begin() && id.data() + id.size() <= packet.bytes.end()) << c.what;
        }
        EXPECT_EQ(packet.facts.keepAlive, c.keepAlive) << c.what;
    }
}

TEST_F(CloudClientTest, DestroyingTheClientClosesWithoutNotifications) {
    Connect();
    client.reset();
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_THAT(recorder.All(), IsEmpty());
}

// The connect under way is given up, the sends queued behind it end, and so
// does one that a done starts meanwhile.
TEST_F(CloudClientTest, DestroyingTheClientEndsEverySendStillToCome) {
    test::SilentPort silent;
    client->SetServer("127.0.0.1", silent.Port());
    std::mutex lock;
    std::vector<std::string> ended;
    const auto record = [&](std::string what) {
        return [&, what](SendOutcome outcome) {
            std::lock_guard guard(lock);
            ended.push_back(what + (outcome == SendOutcome::CONNECT_FAILED ? " connect failed" : " other"));
        };
    };
    CCloudClient* const self = client.get();  // client is empty while it is destroyed
    client->StartSend(Bytes("C0 00"), "first", record("first"));
    client->StartSend(Bytes("C0 00"), "queued", [&, self, queued = record("queued")](SendOutcome outcome) {
        queued(outcome);
        self->StartSend(Bytes("C0 00"), "from a done", record("from a done"));
    });
    client.reset();
    EXPECT_THAT(ended, ElementsAre("first connect failed", "queued connect failed", "from a done connect failed"));
    EXPECT_THAT(recorder.All(), IsEmpty());
}

TEST_F(CloudClientTest, HandlerMayDisconnectFromANotification) {
    // The owner reacts to a received packet by disconnecting, on the client's thread.
    EventRecorder inner;
    CloudClientEvents events = inner.Events();
    CCloudClient* self = nullptr;
    auto record = events.packetsReceived;
    events.packetsReceived = [&](const ReceivedPackets& packets) {
        record(packets);
        self->Disconnect();
    };
    CCloudClient reacting(events);
    self = &reacting;
    reacting.SetServer("127.0.0.1", peer.Port());
    reacting.SendPacket({}, "");
    ASSERT_TRUE(peer.Accept());
    peer.Send(Bytes("C0 00"));
    ASSERT_TRUE(inner.WaitForEvent(Allowed(false)));
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_THAT(inner.All(), ElementsAre(Status(STATUS_CONNECTED), Allowed(true), Received(Hex("C0 00")),
                                         Status(STATUS_USER_DISCONNECTED), Allowed(false)));
}

}  // namespace
}  // namespace jrv
