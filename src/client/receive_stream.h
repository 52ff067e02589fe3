// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One connection's received byte stream cut into packets: where the next
// receive lands, and the whole packets each receive completes. Kept apart from
// the socket so that any chunking of any bytes can be checked without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/receive_block.h"
#include "client/received_packets.h"

namespace jrv {

enum class StreamOutcome { MORE, MALFORMED, TOO_LONG };

class CReceiveStream {
public:
    // A receive asks for at most this much, unless a larger packet's rest is due.
    static constexpr size_t RECEIVE_CHUNK = 262144;

    explicit CReceiveStream(uint64_t maxPacket) : maxPacket_(maxPacket) {}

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
    std::span<const uint8_t> Arrived(size_t count) const { return {block_->Data() + end_, count}; }
    std::span<const uint8_t> Received() const { return {block_->Data() + start_, end_ - start_}; }
    std::span<const PacketPlace> Places() const { return {places_.data(), placeCount_}; }
    // The block Received() lies in, for a ReceivedCopy to hold instead of copying.
    const std::shared_ptr<CReceiveBlock>& Block() const { return block_; }
    uint64_t Announced() const { return announced_; }
    uint64_t MaxPacket() const { return maxPacket_; }
    // Drops the packets Take cut, keeping the bytes of an incomplete one.
    void Consume();

    size_t BufferSize() const { return block_->Size(); }

private:
    // A block of at least size bytes holding the unconsumed bytes at its front.
    void MoveTo(size_t size);
    size_t UsualSize() const;
    StreamOutcome StopAt(std::span<const uint8_t> rest, int frame);

    const uint64_t maxPacket_;
    // Bytes not yet consumed: block_[start_, end_); after end_ is room. A block
    // still held by a ReceivedCopy is left alone once the stream moves on.
    std::shared_ptr<CReceiveBlock> block_ = std::make_shared<CReceiveBlock>(0);
    // Blocks of the usual size given up while held, to be taken again once free.
    std::vector<std::shared_ptr<CReceiveBlock>> spares_;
    size_t start_ = 0;
    size_t end_ = 0;
    size_t taken_ = 0;         // bytes of the places, from start_
    size_t expected_ = 0;      // the whole length the incomplete packet announced, once known
    uint64_t announced_ = 0;   // TOO_LONG: what the refused packet announced
    std::vector<PacketPlace> places_;  // reused by every receive: only grows
    size_t placeCount_ = 0;
};

}  // namespace jrv
