// One connection's received byte stream cut into packets: where the next
// receive lands, and the whole packets each receive completes. Kept apart from
// the socket so that any chunking of any bytes can be checked without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client/received_packets.h"

namespace jrv {

enum class StreamOutcome { MORE, MALFORMED, TOO_LONG };

class CReceiveStream {
public:
    // A receive asks for at most this much, unless a larger packet's rest is due.
    static constexpr size_t RECEIVE_CHUNK = 65536;

    explicit CReceiveStream(uint64_t maxPacket) : m_maxPacket(maxPacket) {}

    // Where the next receive writes: one receive's room, or the whole rest of
    // a packet that announced more. The buffer stays within the largest
    // packet (or four receives) plus one receive.
    std::span<uint8_t> Room();
    // `count` bytes came into Room(). Cuts every whole packet from the front
    // (see Received and Places) and tells how the stream goes on: MORE, or it
    // breaks the framing, or the packet after the whole ones announced more
    // than the limit (see Announced).
    StreamOutcome Take(size_t count);
    // Before Take: the count bytes a receive just put into Room().
    std::span<const uint8_t> Arrived(size_t count) const { return {m_buffer.data() + m_end, count}; }
    std::span<const uint8_t> Received() const { return {m_buffer.data() + m_start, m_end - m_start}; }
    std::span<const PacketPlace> Places() const { return m_places; }
    uint64_t Announced() const { return m_announced; }
    uint64_t MaxPacket() const { return m_maxPacket; }
    // Drops the packets Take cut, keeping the bytes of an incomplete one.
    void Consume();

    size_t BufferSize() const { return m_buffer.size(); }

private:
    const uint64_t m_maxPacket;
    // Bytes not yet consumed: m_buffer[m_start, m_end); after m_end is room.
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    size_t m_end = 0;
    size_t m_taken = 0;         // bytes of the places, from m_start
    size_t m_expected = 0;      // the whole length the incomplete packet announced, once known
    uint64_t m_announced = 0;   // TOO_LONG: what the refused packet announced
    std::vector<PacketPlace> m_places;  // reused by every receive
};

}  // namespace jrv
