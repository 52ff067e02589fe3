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
    const size_t held = m_end - m_start;
    // A packet larger than one receive is read in one go into room made for it.
    const size_t room = std::max(RECEIVE_CHUNK, m_expected > held ? m_expected - held : size_t{0});
    if (m_buffer.size() - m_end < room) {
        if (m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, held);
            m_start = 0;
            m_end = held;
        }
        const uint64_t usual = std::min<uint64_t>(BUFFER_RECEIVES * RECEIVE_CHUNK, m_maxPacket + RECEIVE_CHUNK);
        GrowBuffer(m_buffer, held, std::max(held + room, static_cast<size_t>(usual)));
    }
    return {m_buffer.data() + m_end, room};
}

StreamOutcome CReceiveStream::Take(size_t count) {
    m_end += count;
    m_places.clear();
    m_taken = 0;
    const std::span<const uint8_t> received = Received();
    for (;;) {
        const std::span<const uint8_t> rest = received.subspan(m_taken);
        const int frame = CheckFrame(rest);
        if (frame == FRAME_MALFORMED) return StreamOutcome::MALFORMED;
        const int64_t length = frame > 0 ? frame : AnnouncedFrameLength(rest);
        if (length > 0 && static_cast<uint64_t>(length) > m_maxPacket) {
            m_announced = static_cast<uint64_t>(length);
            return StreamOutcome::TOO_LONG;
        }
        if (frame == FRAME_INCOMPLETE) {
            m_expected = static_cast<size_t>(std::max<int64_t>(length, 0));
            return StreamOutcome::MORE;
        }
        m_places.push_back({m_taken, static_cast<size_t>(frame)});
        m_taken += static_cast<size_t>(frame);
    }
}

void CReceiveStream::Consume() {
    m_start += m_taken;
    m_taken = 0;
    m_places.clear();
    if (m_start == m_end) m_start = m_end = 0;
}

}  // namespace jrv
