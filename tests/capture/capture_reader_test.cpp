// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The reassembly and cutting of crafted captures: each case of a stream that
// arrives out of shape, and every link type.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "capture_builder.h"

namespace jrv::test {
namespace {

// Plays crafted connections into a capture file, reads it through CCaptureReader and compares the
// packets, notes and totals that come out. Most tests fill a frame vector through Conversation and
// hand it to ReadFrames, which stamps, writes, reads and deletes. ReadFile gathers the reader's
// events into a ReadBack. Tests that need their own time stamps, a damaged file or other reader
// settings do these steps themselves. Since a frame's time follows from its index, an expected
// packet time is given as the frame that completed the packet.
const Bytes CONNECT = MakePacket(0x10, 18);
const Bytes CONNECT_ANSWER = {0x20, 0x02, 0x00, 0x00};
const Bytes PING = {0xC0, 0x00};
const Bytes PING_ANSWER = {0xD0, 0x00};

// Holds its own copy of the bytes, so that tests can compare them after the reader is gone.
struct SeenPacket {
    uint32_t stream;
    bool fromDevice;
    Bytes bytes;
    int64_t timeMicros;
};

struct SeenNote {
    int64_t timeMicros;
    // Signed and wider than a packet's stream number, since a note about the file as a whole
    // carries NO_STREAM.
    int64_t stream;
    bool fromDevice;
    NoteKind kind;
    uint64_t position;
    uint64_t size;
};

struct ReadBack {
    CaptureFileResult result = CaptureFileResult::WHOLE;
    std::vector<SeenPacket> packets;
    std::vector<SeenNote> notes;
    CaptureTotals totals;
};

// The handlers write into `back` by reference while the file is being read; the totals are taken
// once reading has ended. Port 876 matches the default cloud port of Conversation.
ReadBack ReadFile(const std::string& path, int64_t onlyStream = NO_STREAM) {
    ReadBack back;
    CaptureEvents events;
    events.packet = [&](const CapturedPacket& packet) {
        back.packets.push_back({packet.stream, packet.direction == CaptureDirection::FROM_DEVICE,
                                Bytes(packet.bytes.begin(), packet.bytes.end()), packet.timeMicros});
    };
    events.note = [&](const CaptureNote& note) {
        back.notes.push_back(
            {note.timeMicros, note.stream, note.direction == CaptureDirection::FROM_DEVICE, note.kind, note.position, note.size});
    };
    CCaptureReader reader(876, events);
    reader.SetOnlyStream(onlyStream);
    std::string error;
    back.result = ReadCaptureFile(path, reader, error);
    back.totals = reader.Totals();
    return back;
}

// Stamps the caller's own vector, so TimeOf gives the written times only after this call. Any
// times set before are overwritten; tests that choose their own must write the file themselves.
ReadBack ReadFrames(std::vector<Frame>& frames, Link link = Link::RAW) {
    NumberTimes(frames);
    const std::string path = TempPath("reader.pcap");
    WriteCapture(path, link, frames);
    ReadBack back = ReadFile(path);
    std::remove(path.c_str());
    return back;
}

int64_t TimeOf(const std::vector<Frame>& frames, size_t index) { return frames[index].timeMicros; }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The range must lie within the bytes, as nothing is clamped; callers that cut into pieces limit
// the last one with std::min.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

// A whole exchange (connect, answer, ping, answer, close), read over every link type and both families.
class LinkTypes : public ::testing::TestWithParam<std::tuple<Link, bool>> {};

// Both sides close in order, so nothing may be left over: no notes and no uncut bytes.
TEST_P(LinkTypes, ReadsTheExchange) {
    const auto [link, v6] = GetParam();
    std::vector<Frame> frames;
    Conversation talk(frames, v6 ? "2001:db8::10" : "192.0.2.10", 40000, v6 ? "2001:db8::1" : "192.0.2.1");
    talk.Handshake();
    talk.Send(true, CONNECT);
    talk.Send(false, CONNECT_ANSWER);
    talk.Send(true, PING);
    talk.Send(false, PING_ANSWER);
    talk.Fin(true);
    talk.Fin(false);
    talk.Ack(true);
    const ReadBack back = ReadFrames(frames, link);
    ASSERT_EQ(back.result, CaptureFileResult::WHOLE);
    ASSERT_EQ(back.packets.size(), 4u);
    EXPECT_EQ(back.packets[0].bytes, CONNECT);
    EXPECT_TRUE(back.packets[0].fromDevice);
    EXPECT_EQ(back.packets[1].bytes, CONNECT_ANSWER);
    EXPECT_FALSE(back.packets[1].fromDevice);
    EXPECT_EQ(back.packets[3].bytes, PING_ANSWER);
    // Frames 0 to 2 are the handshake and 3 to 5 the connect, its answer and the ping, so the
    // ping's answer is frame 6.
    EXPECT_EQ(back.packets[3].timeMicros, TimeOf(frames, 6));
    EXPECT_TRUE(back.notes.empty());
    EXPECT_EQ(back.totals.streams, 1u);
    EXPECT_EQ(back.totals.uncutBytes, 0u);
}

// Eight link types, each with IPv4 and IPv6, make 16 cases.
INSTANTIATE_TEST_SUITE_P(EveryLink, LinkTypes,
                         ::testing::Combine(::testing::Values(Link::RAW, Link::ETHERNET, Link::VLAN, Link::QINQ,
                                                              Link::SLL, Link::SLL2, Link::BSD_NULL, Link::BSD_LOOP),
                                            ::testing::Bool()));

TEST(Reassembly, RetransmittedAndOverlappingBytesAreTakenOnce) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    // The connect takes bytes 0 to 19 and the pings 20 to 21 and 22 to 23. The segments below
    // cover 0 to 9 twice, then 5 to 21, then 20 to 23, so each later one brings some bytes already
    // taken.
    const Bytes stream = Join({CONNECT, PING, PING});
    talk.SendAt(true, 0, Slice(stream, 0, 10));
    talk.SendAt(true, 0, Slice(stream, 0, 10));   // retransmitted whole
    talk.SendAt(true, 5, Slice(stream, 5, 17));   // overlaps the first, completes the connect
    talk.SendAt(true, 20, Slice(stream, 20, 4));  // overlaps the end of the second
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 3u);
    EXPECT_EQ(back.packets[0].bytes, CONNECT);
    // The first three frames are the handshake, so frame 5 is the segment that brings the
    // connect's last byte.
    EXPECT_EQ(back.packets[0].timeMicros, TimeOf(frames, 5));
    EXPECT_EQ(back.packets[1].bytes, PING);
    EXPECT_EQ(back.packets[2].bytes, PING);
    EXPECT_TRUE(back.notes.empty());
}

TEST(Reassembly, OutOfOrderSegmentsWaitUntilTheGapFills) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    const Bytes stream = Join({CONNECT, PING});
    // The segments cover bytes 15 to 21, then 8 to 14, then 0 to 7. Nothing can be cut until the
    // last one arrives, and then everything can.
    talk.SendAt(true, 15, Slice(stream, 15, 7));  // the end first
    talk.SendAt(true, 8, Slice(stream, 8, 7));
    const size_t filling = talk.SendAt(true, 0, Slice(stream, 0, 8));
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 2u);
    EXPECT_EQ(back.packets[0].bytes, CONNECT);
    EXPECT_EQ(back.packets[1].bytes, PING);
    // The ping's bytes were captured two frames earlier, but its time is that of the segment that
    // made them readable.
    EXPECT_EQ(back.packets[1].timeMicros, TimeOf(frames, filling));
    EXPECT_TRUE(back.notes.empty());
}

TEST(Reassembly, AGapIsNotedAndEndsThatDirection) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    talk.Send(true, CONNECT);
    // The connect fills offsets 0 to 19, so the hole is 20 to 21 and the captured ping sits at 22.
    // The cloud's next segments acknowledge 24 device bytes, the lost ones among them.
    talk.Lose(true, 2);  // a ping lost from the capture
    talk.Send(true, PING);
    talk.Send(false, CONNECT_ANSWER);  // the other direction goes on
    talk.Send(false, PING_ANSWER);
    talk.Fin(true);
    talk.Fin(false);
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 3u);
    EXPECT_EQ(back.packets[0].bytes, CONNECT);
    EXPECT_EQ(back.packets[1].bytes, CONNECT_ANSWER);
    EXPECT_EQ(back.packets[2].bytes, PING_ANSWER);
    ASSERT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.notes[0].kind, NoteKind::GAP);
    EXPECT_TRUE(back.notes[0].fromDevice);
    EXPECT_EQ(back.notes[0].position, CONNECT.size());
    EXPECT_EQ(back.notes[0].size, 2u);
    // Only captured bytes count as uncut; the two lost ones are in the note's size instead.
    EXPECT_EQ(back.totals.uncutBytes, 2u);  // the ping after the gap
}

TEST(Reassembly, AHoleThatNeverFillsIsAGapOnceTooMuchWaitsBehindIt) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    // The hole is at the very start of the device's data, and the cloud sends nothing after the
    // handshake. No acknowledgement can therefore give the gap away, only the amount waiting
    // behind it.
    talk.Lose(true, 2);
    const Bytes piece = MakePacket(0x80, 1398);  // whole packets of 1,400 bytes
    size_t sent = 0;
    // Stops once more than the bound plus one piece is sent, so the bound was already passed
    // before the last segment. That is why the note must be older than the last frame.
    while (sent <= MAX_HELD_BYTES + piece.size()) {
        talk.Send(true, piece);
        sent += piece.size();
    }
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.notes[0].kind, NoteKind::GAP);
    EXPECT_EQ(back.notes[0].size, 2u);
    EXPECT_LT(back.notes[0].timeMicros, frames.back().timeMicros);  // noted when the bound was passed
    EXPECT_TRUE(back.packets.empty());
    // Both the bytes held behind the hole and those that came after the gap was declared count as
    // uncut.
    EXPECT_EQ(back.totals.uncutBytes, sent);
}

TEST(Reassembly, AnAcknowledgementOfUnseenBytesIsAGap) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    talk.Send(true, CONNECT);
    talk.Lose(true, PING.size());
    // The device's counter stands at 22 while only 20 of its bytes were captured, and no later
    // device segment shows the hole. The acknowledgement is the only sign of it.
    talk.Ack(false);  // acknowledges the lost ping
    talk.Send(false, CONNECT_ANSWER);
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.notes[0].kind, NoteKind::GAP);
    EXPECT_EQ(back.notes[0].position, CONNECT.size());
    EXPECT_EQ(back.notes[0].size, PING.size());
    // The connect before the gap and the cloud's answer after it are both still cut.
    EXPECT_EQ(back.packets.size(), 2u);
}

// A gateway or `-i any` may capture an acknowledgement before the data it
// acknowledges: the data is awaited, and only data that never comes is a gap.
struct AckAheadCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char* name;
    size_t ackedAhead;   // bytes of the second part acknowledged before they are seen
    size_t pieces;       // segments the second part comes in
    bool sameTime;       // the data has the acknowledgement's time stamp
    bool dataCaptured;
};

class AcknowledgementAhead : public ::testing::TestWithParam<AckAheadCase> {};

TEST_P(AcknowledgementAhead, IsAGapOnlyWhenTheDataNeverComes) {
    const AckAheadCase& c = GetParam();
    // The push data announces 8 body bytes, of which 2 are here and 6 in the second part. The
    // whole packet is 10 bytes and cannot be cut before the second part is complete.
    const Bytes first = {0xC0, 0x00, 0x30, 0x08, 0x00, 0x01};  // a ping, then a push data's start
    const Bytes second = {0x74, 0x68, 0x65, 0x6C, 0x6C, 0x6F};
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    talk.Send(true, first);
    // Moves only the counter that the cloud's acknowledgement is built from. One byte ahead means
    // 7 bytes are acknowledged when 6 were captured; the data itself follows below at its true
    // offset.
    talk.Lose(true, c.ackedAhead);
    const size_t ack = talk.Ack(false);
    std::vector<size_t> data;
    if (c.dataCaptured) {
        // Six bytes in three pieces gives segments of 2 at offsets 6, 8 and 10 of the stream. The
        // number of pieces must be at least 1 and at most 6, or the step would be undefined or
        // zero.
        const size_t piece = second.size() / c.pieces;
        for (size_t at = 0; at < second.size(); at += piece) {
            data.push_back(talk.SendAt(true, first.size() + at, Slice(second, at, std::min(piece, second.size() - at))));
        }
    }
    // Numbering comes first because it would overwrite the equal stamps set next, which also rules
    // out ReadFrames here. The file order stays the same: the acknowledgement is still written
    // before the data.
    NumberTimes(frames);
    if (c.sameTime) {
        for (size_t index : data) frames[index].timeMicros = frames[ack].timeMicros;
    }
    const std::string path = TempPath("ack_ahead.pcap");
    WriteCapture(path, Link::RAW, frames);
    const ReadBack back = ReadFile(path);
    std::remove(path.c_str());

    if (c.dataCaptured) {
        ASSERT_EQ(back.packets.size(), 2u);
        EXPECT_EQ(back.packets[0].bytes, Slice(first, 0, 2));
        EXPECT_EQ(back.packets[1].bytes, Join({Slice(first, 2, 4), second}));
        EXPECT_TRUE(back.notes.empty());
        EXPECT_EQ(back.totals.uncutBytes, 0u);
    } else {
        // Only the ping is whole. The push data's first 4 bytes stay unfinished, and the test
        // expects the gap as the single note for it.
        ASSERT_EQ(back.packets.size(), 1u);
        ASSERT_EQ(back.notes.size(), 1u);
        EXPECT_EQ(back.notes[0].kind, NoteKind::GAP);
        EXPECT_EQ(back.notes[0].position, first.size());
        EXPECT_EQ(back.notes[0].size, c.ackedAhead);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CaptureOrders, AcknowledgementAhead,
    ::testing::Values(AckAheadCase{"OneByteAheadLater", 1, 1, false, true},
                      AckAheadCase{"OneByteAheadSameTime", 1, 1, true, true},
                      AckAheadCase{"WholeSegmentsAheadLater", 6, 2, false, true},
                      AckAheadCase{"WholeSegmentsAheadSameTime", 6, 3, true, true},
                      AckAheadCase{"DataNeverCaptured", 6, 1, false, false}),
    [](const ::testing::TestParamInfo<AckAheadCase>& info) { return std::string(info.param.name); });

TEST(Recognition, ConnectionsOnOtherPortsAreReadWhenTheyOpenWithAConnectRequest) {
    std::vector<Frame> frames;
    // The length 0x0C covers the 12 bytes that follow it, so this is a whole packet of 14 bytes.
    const Bytes connect = {0x10, 0x0C, 0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40, 0x01, 0x2C, 0x00, 0x00, 0x00};
    Conversation jrv(frames, "192.0.2.10", 40000, "192.0.2.1", 9000);
    Conversation http(frames, "192.0.2.11", 40001, "192.0.2.1", 80);
    Conversation onPort(frames, "192.0.2.12", 40002, "192.0.2.1");
    Conversation unseenStart(frames, "192.0.2.13", 40003, "192.0.2.1", 9001);  // no handshake captured
    // The order decides the stream numbers. The connection on port 876 is numbered from its start,
    // before the one on port 9000 has sent the connect request it is recognised by.
    http.Handshake();
    jrv.Handshake();
    onPort.Handshake();
    http.Send(true, Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'});
    jrv.Send(true, connect);
    onPort.Send(true, PING);
    unseenStart.Send(true, connect);
    jrv.Send(false, CONNECT_ANSWER);
    http.Send(false, Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '1'});
    // Matches the start of a connect request up to the last letter of the name, so a check of the
    // first byte or the length alone would wrongly accept it.
    const Bytes almost = {0x10, 0x0C, 0x00, 0x03, 'J', 'R', 'X'};
    Conversation other(frames, "192.0.2.14", 40004, "192.0.2.1", 9002);
    other.Handshake();
    other.Send(true, almost);
    NumberTimes(frames);
    const std::string path = TempPath("recognition.pcap");
    WriteCapture(path, Link::RAW, frames);

    std::vector<SeenPacket> packets;
    CaptureEvents events;
    events.packet = [&](const CapturedPacket& packet) {
        packets.push_back({packet.stream, packet.direction == CaptureDirection::FROM_DEVICE,
                           Bytes(packet.bytes.begin(), packet.bytes.end()), packet.timeMicros});
    };
    CCaptureReader reader(876, events);
    // ReadFile has no way to set this, so the reader is built here. It is set before reading
    // starts, as recognition depends on how each connection opens.
    reader.SetRecogniseAnyPort(true);
    std::string error;
    EXPECT_EQ(ReadCaptureFile(path, reader, error), CaptureFileResult::WHOLE);
    std::remove(path.c_str());
    // The port's connection from its start, the recognised one numbered when recognised.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].bytes, connect);
    EXPECT_EQ(packets[0].stream, 1u);
    EXPECT_EQ(packets[1].bytes, PING);
    EXPECT_EQ(packets[1].stream, 0u);
    EXPECT_EQ(packets[2].bytes, CONNECT_ANSWER);
    EXPECT_FALSE(packets[2].fromDevice);
    // The other three connections are neither cut nor counted: one speaks HTTP, one has no
    // captured handshake although its first bytes are a connect request, and one has the wrong
    // name.
    EXPECT_EQ(reader.Totals().streams, 2u);
}

TEST(Reassembly, AMidStreamStartIsNotedAndNotCut) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    // No handshake: the capture joins an open connection, inside a packet.
    const Bytes stream = Join({CONNECT, PING});
    // Starts at offset 3, inside the connect. The ping at the end is whole, but without a known
    // packet boundary it must not be cut out.
    talk.SendAt(true, 3, Slice(stream, 3, stream.size() - 3));
    talk.Send(false, PING_ANSWER);
    const ReadBack back = ReadFrames(frames);
    EXPECT_TRUE(back.packets.empty());
    ASSERT_EQ(back.notes.size(), 2u);
    EXPECT_EQ(back.notes[0].kind, NoteKind::MID_STREAM);
    EXPECT_TRUE(back.notes[0].fromDevice);
    EXPECT_EQ(back.notes[1].kind, NoteKind::MID_STREAM);
    EXPECT_FALSE(back.notes[1].fromDevice);
    // The stream is 22 bytes, so 19 from the device and 2 from the cloud make 21. The cloud's
    // bytes happen to be a whole packet and still count as uncut, because its start was not seen
    // either.
    EXPECT_EQ(back.totals.uncutBytes, stream.size() - 3 + PING_ANSWER.size());
    EXPECT_EQ(back.totals.streams, 1u);
}

TEST(Reassembly, APacketOverManySegmentsAndManyPacketsInOne) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    // One type byte, two length bytes and the body make 5003 bytes: 50 segments of 100 and a last
    // one of 3.
    const Bytes big = MakePacket(0x80, 5000);
    for (size_t at = 0; at < big.size(); at += 100) talk.Send(true, Slice(big, at, std::min<size_t>(100, big.size() - at)));
    Bytes many;
    for (int i = 0; i < 50; ++i) many.insert(many.end(), PING_ANSWER.begin(), PING_ANSWER.end());
    talk.Send(false, many);
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 51u);
    EXPECT_EQ(back.packets[0].bytes, big);
    // The last frame is the cloud's single segment, so the one before it carries the end of the
    // big packet.
    EXPECT_EQ(back.packets[0].timeMicros, frames[frames.size() - 2].timeMicros);
    for (size_t i = 1; i < back.packets.size(); ++i) EXPECT_EQ(back.packets[i].bytes, PING_ANSWER);
}

TEST(Reassembly, TwoInterleavedConnectionsAreTwoStreamsInCaptureOrder) {
    std::vector<Frame> frames;
    Conversation first(frames, "192.0.2.10", 40000, "192.0.2.1");
    // Data starts at 0xFFFFFFF1, so 15 bytes fit before the numbers return to 0. The wrap falls
    // inside the first 20-byte segment, and the second one has a low number that must not be taken
    // as old.
    Conversation second(frames, "2001:db8::10", 40001, "2001:db8::1", 876, 0xFFFFFFF0u, 7);  // wraps its sequence
    first.Handshake();
    second.Handshake();
    const Bytes big = MakePacket(0x80, 40);
    second.Send(true, Slice(big, 0, 20));
    first.Send(true, CONNECT);
    second.Send(true, Slice(big, 20, big.size() - 20));
    first.Send(false, CONNECT_ANSWER);
    first.Fin(true);
    first.Fin(false);
    second.Send(true, PING);
    ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 4u);
    // Streams are numbered by their handshakes, but packets come in the order they are completed.
    // The connect is whole before the second half of the big packet arrives.
    EXPECT_EQ(std::make_tuple(back.packets[0].stream, back.packets[0].bytes), std::make_tuple(0u, CONNECT));
    EXPECT_EQ(std::make_tuple(back.packets[1].stream, back.packets[1].bytes), std::make_tuple(1u, big));
    EXPECT_EQ(std::make_tuple(back.packets[2].stream, back.packets[2].bytes), std::make_tuple(0u, CONNECT_ANSWER));
    EXPECT_EQ(std::make_tuple(back.packets[3].stream, back.packets[3].bytes), std::make_tuple(1u, PING));
    EXPECT_EQ(back.totals.streams, 2u);

    const std::string path = TempPath("two.pcap");
    // ReadFrames has deleted its file, so the stamped frames are written again for a read of
    // stream 1 alone.
    WriteCapture(path, Link::RAW, frames);
    back = ReadFile(path, 1);
    std::remove(path.c_str());
    ASSERT_EQ(back.packets.size(), 2u);
    EXPECT_EQ(back.packets[0].bytes, big);
    EXPECT_EQ(back.totals.streams, 1u);
}

TEST(Reassembly, BrokenFramingAndAnUnfinishedPacketAreNoted) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    // Four length bytes in a row say that another follows, which is one more than the framing
    // allows. The ping before it is still cut, so the note's position is 2.
    talk.Send(true, Join({PING, Bytes{0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}));  // a five-byte remaining length
    talk.Send(false, Join({PING_ANSWER, Bytes{0xD0}}));
    // Ends the connection while the cloud's second packet has only its type byte, which gives the
    // INCOMPLETE_END note.
    talk.Reset(true);
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 2u);
    ASSERT_EQ(back.notes.size(), 2u);
    EXPECT_EQ(back.notes[0].kind, NoteKind::NOT_JRV);
    EXPECT_EQ(back.notes[0].position, 2u);
    EXPECT_EQ(back.notes[1].kind, NoteKind::INCOMPLETE_END);
    EXPECT_FALSE(back.notes[1].fromDevice);
    EXPECT_EQ(back.notes[1].position, 2u);
    EXPECT_EQ(back.notes[1].size, 1u);
    // The 6 bytes of the broken packet and the cloud's single leftover byte.
    EXPECT_EQ(back.totals.uncutBytes, 7u);
}

TEST(Reassembly, ATruncatedFileEndsWithANoteAfterWhatWasWhole) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    talk.Send(true, CONNECT);
    talk.Send(false, CONNECT_ANSWER);
    NumberTimes(frames);
    const std::string path = TempPath("truncated.pcap");
    WriteCapture(path, Link::ETHERNET, frames);
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        bytes.resize(bytes.size() - 10);  // inside the last frame
        // The temporary stream closes at the end of the statement, so the shortened file is fully
        // written before ReadFile opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    const ReadBack back = ReadFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(back.result, CaptureFileResult::TRUNCATED);
    // The cut falls in the frame with the connect's answer, so that packet is lost and only the
    // connect remains.
    ASSERT_EQ(back.packets.size(), 1u);
    EXPECT_EQ(back.packets[0].bytes, CONNECT);
    ASSERT_FALSE(back.notes.empty());
    EXPECT_EQ(back.notes.back().kind, NoteKind::TRUNCATED_FILE);
    EXPECT_EQ(back.notes.back().stream, NO_STREAM);
}

TEST(Reassembly, ClosedConnectionsAreForgottenAndTheirPortReusable) {
    std::vector<Frame> frames;
    for (int round = 0; round < 2; ++round) {
        // Both rounds use the same addresses and ports. Only the device's initial sequence number
        // differs, 1000 and then 8777, so the second SYN has to open a new stream.
        Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1", 876, 1000 + 7777 * round, 5000);
        talk.Handshake();
        talk.Send(true, PING);
        talk.Fin(true);
        talk.Fin(false);
        talk.Ack(true);
        // Repeats the ping's sequence number after both FINs. It must give neither a third packet
        // nor a note about a start in mid-stream.
        talk.SendAt(true, 0, PING);  // a late retransmission after the close starts nothing
    }
    const ReadBack back = ReadFrames(frames);
    ASSERT_EQ(back.packets.size(), 2u);
    EXPECT_EQ(back.packets[0].stream, 0u);
    EXPECT_EQ(back.packets[1].stream, 1u);
    EXPECT_TRUE(back.notes.empty());
    EXPECT_EQ(back.totals.streams, 2u);
}

// The file exists and can be read but does not start as a capture does, so the result must be this
// one and not TRUNCATED.
TEST(CaptureFile, ANonCaptureIsRefused) {
    const std::string path = TempPath("text.pcap");
    std::ofstream(path) << "not a capture at all\n";
    const ReadBack back = ReadFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(back.result, CaptureFileResult::NOT_A_CAPTURE);
}

}  // namespace
}  // namespace jrv::test
