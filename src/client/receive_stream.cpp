#include "client/receive_stream.h"

#include <algorithm>
#include <cstring>

#include "codec/frame.h"
#include "codec/frame_length.h"

namespace jrv {

namespace {

// The buffer holds a few receives, so the bytes of a packet cut by a receive
// are moved to the front only now and then, not after every receive.
constexpr size_t BUFFER_RECEIVES = 4;

// Makes the buffer exactly `size` long keeping its first `kept` bytes: a large
// packet's room is made once, at its announced length, not by doubling.
void GrowBuffer(std::vector<uint8_t>& buffer, size_t kept, size_t size) {
    if (buffer.size() >= size) return;
    if (buffer.capacity() >= size) {
        buffer.resize(size);
        return;
    }
    std::vector<uint8_t> larger;
    larger.reserve(size);
    larger.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(kept));
    larger.resize(size);
    buffer.swap(larger);
}

}  // namespace

std::span<uint8_t> CReceiveStream::Room() {
    const size_t held = end_ - start_;
    // A packet larger than one receive is read in one go into room made for it.
    const size_t room = std::max(RECEIVE_CHUNK, expected_ > held ? expected_ - held : size_t{0});
    if (buffer_.size() - end_ < room) {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, held);
            start_ = 0;
            end_ = held;
        }
        const uint64_t usual = std::min<uint64_t>(BUFFER_RECEIVES * RECEIVE_CHUNK, maxPacket_ + RECEIVE_CHUNK);
        GrowBuffer(buffer_, held, std::max(held + room, static_cast<size_t>(usual)));
    }
    return {buffer_.data() + end_, room};
}

StreamOutcome CReceiveStream::Take(size_t count) {
    end_ += count;
    places_.clear();
    taken_ = 0;
    const std::span<const uint8_t> received = Received();
    for (;;) {
        const std::span<const uint8_t> rest = received.subspan(taken_);
        const int frame = CheckFrame(rest);
        if (frame == FRAME_MALFORMED) return StreamOutcome::MALFORMED;
        const int64_t length = frame > 0 ? frame : AnnouncedFrameLength(rest);
        if (length > 0 && static_cast<uint64_t>(length) > maxPacket_) {
            announced_ = static_cast<uint64_t>(length);
            return StreamOutcome::TOO_LONG;
        }
        if (frame == FRAME_INCOMPLETE) {
            expected_ = static_cast<size_t>(std::max<int64_t>(length, 0));
            return StreamOutcome::MORE;
        }
        places_.push_back({taken_, static_cast<size_t>(frame)});
        taken_ += static_cast<size_t>(frame);
    }
}

void CReceiveStream::Consume() {
    start_ += taken_;
    taken_ = 0;
    places_.clear();
    if (start_ == end_) start_ = end_ = 0;
}

}  // namespace jrv
