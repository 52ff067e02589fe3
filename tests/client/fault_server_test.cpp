// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Hostile servers against CCloudClient: random bytes, a huge packet in tiny
// pieces, a close inside a packet, a connect that is never answered. The
// client reports exactly the whole packets the stream holds, closes with the
// right status, and works again on its next connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "codec/frame.h"
#include "codec/frame_length.h"
#include "codec/hex_text.h"
#include "event_recorder.h"
#include "test_peer.h"

namespace jrv {
namespace {

using namespace std::chrono_literals;
using test::ClientEvent;
using test::EventRecorder;
using test::Status;
using test::TestPeer;
using Bytes = std::vector<uint8_t>;

const Bytes PING{0xC0, 0x00};
const Bytes PING_ANSWER{0xD0, 0x00};

// The whole packets at the front of a stream, and whether it breaks the framing.
struct Framed {
    std::vector<std::string> packets;  // hex texts
    bool malformed = false;
};

Framed FrameStream(std::span<const uint8_t> stream) {
    Framed framed;
    for (;;) {
        const int frame = CheckFrame(stream);
        if (frame == FRAME_INCOMPLETE) return framed;
        if (frame == FRAME_MALFORMED) {
            framed.malformed = true;
            return framed;
        }
        framed.packets.push_back(BytesToHexText(stream.first(static_cast<size_t>(frame))));
        stream = stream.subspan(static_cast<size_t>(frame));
    }
}

class ClientFaultTest : public ::testing::Test {
protected:
    ClientFaultTest() { client->SetServer("127.0.0.1", peer.Port()); }

    // Opens a connection with a ping and takes it on the peer's side.
    void Connect() {
        client->SendPacket(PING, BytesToHexText(PING));
        ASSERT_TRUE(peer.Accept());
        ASSERT_EQ(peer.Read(2), PING);
        recorder.Forget();
    }

    // The connection after a fault: a fresh one, whose stream starts empty.
    void ExpectWorksAgain() {
        recorder.Forget();
        Connect();
        peer.Send(PING_ANSWER);
        ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 1));
        EXPECT_EQ(recorder.Texts(ClientEvent::RECEIVED), std::vector<std::string>{BytesToHexText(PING_ANSWER)});
    }

    bool WaitForStatus(std::string_view status) { return recorder.WaitForEvent(Status(status)); }

    TestPeer peer;
    EventRecorder recorder;
    std::unique_ptr<CCloudClient> client = std::make_unique<CCloudClient>(recorder.Events());
};

// Random whole frames, then random bytes: what is reported is exactly what the
// stream frames into, and the connection ends as the stream says.
TEST_F(ClientFaultTest, RandomBytesAreReportedAsTheirFramesOrClosedAsNotJrv) {
    // The random tail may announce up to 256 MiB: no limit here, the framing alone decides.
    client->SetMaxPacket(MAX_FRAME_LENGTH);
    int malformedSeen = 0, incompleteSeen = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Bytes stream;
        const int frames = static_cast<int>(random() % 20);
        for (int i = 0; i < frames; ++i) {
            const size_t length = random() % 300;
            stream.push_back(static_cast<uint8_t>(random()));
            for (size_t rest = length;; rest >>= 7) {  // the remaining length, 7 bits a byte
                stream.push_back(static_cast<uint8_t>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0)));
                if (rest <= 0x7F) break;
            }
            for (size_t j = 0; j < length; ++j) stream.push_back(static_cast<uint8_t>(random()));
        }
        for (size_t j = random() % 4096; j > 0; --j) stream.push_back(static_cast<uint8_t>(random()));
        const Framed expected = FrameStream(stream);

        Connect();
        peer.Send(stream);
        if (expected.malformed) {
            ASSERT_TRUE(WaitForStatus(STATUS_NOT_JRV));
            ++malformedSeen;
        } else {
            ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, expected.packets.size()));
            peer.Close();
            ASSERT_TRUE(WaitForStatus(STATUS_SERVER_CLOSED));
            ++incompleteSeen;
        }
        EXPECT_EQ(recorder.Texts(ClientEvent::RECEIVED), expected.packets);
        EXPECT_EQ(recorder.Texts(ClientEvent::STATUS).size(), 1u);
        EXPECT_FALSE(client->IsConnected());
    }
    EXPECT_GT(malformedSeen, 0);
    EXPECT_GT(incompleteSeen, 0);
    ExpectWorksAgain();
}

// The accumulator takes a 10 MB packet in tiny receives without copying what
// it holds on every one: single-byte sends for its head (the length field
// arrives byte by byte) and its last 256 KiB, when the accumulator is largest.
// (Ten million single-byte sends alone take over 15 s here.)
TEST_F(ClientFaultTest, TenMegabytePacketInOneBytePieces) {
    constexpr size_t BODY = 10'000'000;
    constexpr size_t ONE_BYTE_TAIL = 256 * 1024;
    Bytes packet{0x30};
    for (size_t rest = BODY;; rest >>= 7) {
        packet.push_back(static_cast<uint8_t>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0)));
        if (rest <= 0x7F) break;
    }
    const size_t head = packet.size() + 64;
    std::mt19937 random(7);
    for (size_t i = 0; i < BODY; ++i) packet.push_back(static_cast<uint8_t>(random()));
    ASSERT_EQ(CheckFrame(packet), static_cast<int>(packet.size()));

    Connect();
    const std::span<const uint8_t> bytes(packet);
    size_t at = 0;
    for (; at < head; ++at) peer.Send(bytes.subspan(at, 1));
    for (const size_t bulkEnd = packet.size() - ONE_BYTE_TAIL; at < bulkEnd;) {
        const size_t piece = std::min<size_t>(65536, bulkEnd - at);
        peer.Send(bytes.subspan(at, piece));
        at += piece;
    }
    for (; at < packet.size(); ++at) peer.Send(bytes.subspan(at, 1));
    peer.Send(PING_ANSWER);  // the next packet starts right after

    ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 2));
    const std::vector<std::string> received = recorder.Texts(ClientEvent::RECEIVED);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0] == BytesToHexText(packet)) << "the 10 MB packet differs";
    EXPECT_EQ(received[1], BytesToHexText(PING_ANSWER));
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(ClientFaultTest, CloseOrResetInsideAPacket) {
    const Bytes packet{0x30, 0x07, 0x00, 0x02, 0x41, 0x42, 0x01, 0x02, 0x03};
    struct Case {
        const char* name;
        size_t cut;
        bool reset;
        std::string_view status;
    };
    const Case cases[] = {
        {"close after the type byte", 1, false, STATUS_SERVER_CLOSED},
        {"close inside the body", 5, false, STATUS_SERVER_CLOSED},
        {"close one byte short", packet.size() - 1, false, STATUS_SERVER_CLOSED},
        {"reset inside the body", 5, true, STATUS_RECEIVE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        peer.Send(PING_ANSWER);
        peer.Send(std::span(packet).first(c.cut));
        ASSERT_TRUE(recorder.WaitForCount(ClientEvent::RECEIVED, 1));
        if (c.reset) {
            peer.Reset();
        } else {
            peer.Close();
        }
        ASSERT_TRUE(recorder.WaitUntil([](const std::vector<ClientEvent>& events) {
            return !events.empty() && events.back() == test::Allowed(false);
        }));
        // The whole packet before the cut only; the cut one is dropped with the connection.
        EXPECT_EQ(recorder.Texts(ClientEvent::RECEIVED), std::vector<std::string>{BytesToHexText(PING_ANSWER)});
        EXPECT_EQ(recorder.Texts(ClientEvent::STATUS), std::vector<std::string>{std::string(c.status)});
        // Its bytes do not prefix the next connection's stream.
        ExpectWorksAgain();
        client->Disconnect();
    }
}

TEST_F(ClientFaultTest, ConnectNeverAnsweredGivesUpAfterTheTimeOut) {
    test::SilentPort silent;
    client->SetConnectTimeout(200ms);
    client->SetServer("127.0.0.1", silent.Port());
    for (int attempt = 0; attempt < 2; ++attempt) {
        recorder.Forget();
        EXPECT_EQ(client->ConnectIfNeeded(), CONNECT_FAILED);
        client->SendPacket(PING, BytesToHexText(PING));
        EXPECT_EQ(recorder.All(), std::vector<ClientEvent>{Status(STATUS_CONNECT_FAILED)});
        EXPECT_FALSE(client->IsConnected());
        client->Disconnect();  // nothing open: nothing happens
        EXPECT_EQ(recorder.All().size(), 1u);
    }
    client->SetServer("127.0.0.1", peer.Port());
    ExpectWorksAgain();
}

}  // namespace
}  // namespace jrv
