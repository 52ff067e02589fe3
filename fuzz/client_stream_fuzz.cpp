// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The client's stream reassembly on any bytes in any chunking: it reports
// exactly the whole packets the stream frames into, in order, stops where the
// framing breaks or a packet announces more than the limit, and its buffer
// stays within the largest announced packet (or four receives) plus one receive.
// Layout: bytes 0-1 the limit (0: none), byte 2 the seed of the chunk sizes,
// then the stream.
#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "client/receive_stream.h"
#include "codec/frame.h"
#include "codec/frame_length.h"
#include "fuzz_check.h"

namespace {

using jrv::CReceiveStream;
using jrv::StreamOutcome;

struct Expected {
    std::vector<std::span<const uint8_t>> packets;
    StreamOutcome end = StreamOutcome::MORE;
};

// The reference: the whole stream framed at once.
Expected FrameAll(std::span<const uint8_t> stream, uint64_t limit) {
    Expected expected;
    for (;;) {
        const int frame = jrv::CheckFrame(stream);
        if (frame == jrv::FRAME_MALFORMED) {
            expected.end = StreamOutcome::MALFORMED;
            return expected;
        }
        const int64_t length = frame > 0 ? frame : jrv::AnnouncedFrameLength(stream);
        if (length > 0 && static_cast<uint64_t>(length) > limit) {
            expected.end = StreamOutcome::TOO_LONG;
            return expected;
        }
        if (frame == jrv::FRAME_INCOMPLETE) return expected;
        expected.packets.push_back(stream.first(static_cast<size_t>(frame)));
        stream = stream.subspan(static_cast<size_t>(frame));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint64_t chosen = static_cast<uint64_t>(data[0]) << 8 | data[1];
    const uint64_t limit = chosen == 0 ? jrv::MAX_FRAME_LENGTH : chosen;
    std::minstd_rand random(data[2]);
    const std::span<const uint8_t> stream(data + 3, size - 3);
    const Expected expected = FrameAll(stream, limit);

    CReceiveStream receiver(limit);
    std::vector<std::vector<uint8_t>> reported;
    StreamOutcome outcome = StreamOutcome::MORE;
    uint64_t largest = 0;
    size_t fed = 0;
    while (fed < stream.size() && outcome == StreamOutcome::MORE) {
        const std::span<uint8_t> room = receiver.Room();
        FUZZ_CHECK(!room.empty());
        const size_t count = std::min({room.size(), stream.size() - fed, size_t{1} + random() % 700});
        std::copy_n(stream.begin() + static_cast<ptrdiff_t>(fed), count, room.begin());
        fed += count;
        outcome = receiver.Take(count);
        const auto received = receiver.Received();
        for (const auto& place : receiver.Places()) {
            FUZZ_CHECK(place.offset + place.length <= received.size());
            const auto packet = received.subspan(place.offset, place.length);
            reported.emplace_back(packet.begin(), packet.end());
            largest = std::max<uint64_t>(largest, place.length);
        }
        if (outcome == StreamOutcome::MORE) {
            const int64_t announced = jrv::AnnouncedFrameLength(received.subspan(
                receiver.Places().empty() ? 0 : receiver.Places().back().offset + receiver.Places().back().length));
            largest = std::max<uint64_t>(largest, static_cast<uint64_t>(std::max<int64_t>(announced, 0)));
            receiver.Consume();
        }
        const uint64_t bound = std::max<uint64_t>(largest, 4 * CReceiveStream::RECEIVE_CHUNK) + CReceiveStream::RECEIVE_CHUNK;
        FUZZ_CHECK(receiver.BufferSize() <= bound);
    }
    FUZZ_CHECK(outcome == expected.end);
    FUZZ_CHECK(reported.size() == expected.packets.size());
    for (size_t i = 0; i < reported.size(); ++i)
        FUZZ_CHECK(std::ranges::equal(reported[i], expected.packets[i]));
    if (outcome == StreamOutcome::TOO_LONG) FUZZ_CHECK(receiver.Announced() > limit);
    return 0;
}
