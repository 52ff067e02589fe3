// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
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
// Blocks kept while a ReceivedCopy holds them, for a reader a few blocks behind.
constexpr size_t SPARE_BLOCKS = 3;

}  // namespace

std::span<uint8_t> CReceiveStream::Room() {
    const size_t held = end_ - start_;
    const size_t rest = expected_ > held ? expected_ - held : 0;
    // A packet larger than one receive is read in one go into room made for
    // it; once the room left holds its rest, it is taken as it is, not grown
    // by another receive (which would copy the whole packet).
    const size_t wanted = std::max(RECEIVE_CHUNK, rest);
    if (const size_t free = block_->Size() - end_; free < wanted && (rest == 0 || free < rest))
        MoveTo(std::max(held + wanted, UsualSize()));
    return {block_->Data() + end_, std::min(block_->Size() - end_, wanted)};
}

size_t CReceiveStream::UsualSize() const {
    return static_cast<size_t>(std::min<uint64_t>(BUFFER_RECEIVES * RECEIVE_CHUNK, maxPacket_ + RECEIVE_CHUNK));
}

// A large packet's room is made once, at its announced length, not by
// doubling; a held block is left to its holders and a free spare (or a new
// block) taken instead.
void CReceiveStream::MoveTo(size_t size) {
    const size_t held = end_ - start_;
    if (!block_->IsHeld() && block_->Size() >= size) {
        std::memmove(block_->Data(), block_->Data() + start_, held);
    } else {
        std::shared_ptr<CReceiveBlock> next;
        const auto spare = std::ranges::find_if(
            spares_, [&](const auto& block) { return block->Size() >= size && !block->IsHeld(); });
        if (spare != spares_.end()) {
            next = std::move(*spare);
            spares_.erase(spare);
        } else {
            next = std::make_shared<CReceiveBlock>(size);
        }
        std::memcpy(next->Data(), block_->Data() + start_, held);
        if (block_->IsHeld() && block_->Size() == UsualSize() && spares_.size() < SPARE_BLOCKS)
            spares_.push_back(std::move(block_));
        block_ = std::move(next);
    }
    start_ = 0;
    end_ = held;
}

StreamOutcome CReceiveStream::Take(size_t count) {
    end_ += count;
    expected_ = 0;  // known again below while a packet is incomplete
    const uint8_t* const begin = block_->Data() + start_;
    const uint8_t* const end = block_->Data() + end_;
    // Locals in the loop, not members: one receive of small packets frames thousands.
    const uint64_t maxPacket = maxPacket_;
    PacketPlace* places = places_.data();
    size_t room = places_.size();
    size_t placed = 0;
    const uint8_t* at = begin;
    int frame = 0;
    for (;;) {
        frame = CheckFrame({at, static_cast<size_t>(end - at)});
        if (frame <= 0 || static_cast<uint64_t>(frame) > maxPacket) break;
        if (placed == room) {
            places_.resize(std::max<size_t>(64, 2 * room));
            places = places_.data();
            room = places_.size();
        }
        places[placed++] = {static_cast<uint32_t>(at - begin), static_cast<uint32_t>(frame)};
        at += frame;
    }
    placeCount_ = placed;
    taken_ = static_cast<size_t>(at - begin);
    return StopAt({at, static_cast<size_t>(end - at)}, frame);
}

// How the stream goes on after the whole packets: frame is CheckFrame of rest.
StreamOutcome CReceiveStream::StopAt(std::span<const uint8_t> rest, int frame) {
    if (frame == FRAME_MALFORMED) return StreamOutcome::MALFORMED;
    const int64_t length = frame > 0 ? frame : AnnouncedFrameLength(rest);
    if (length > 0 && static_cast<uint64_t>(length) > maxPacket_) {
        announced_ = static_cast<uint64_t>(length);
        return StreamOutcome::TOO_LONG;
    }
    expected_ = static_cast<size_t>(std::max<int64_t>(length, 0));
    return StreamOutcome::MORE;
}

void CReceiveStream::Consume() {
    start_ += taken_;
    taken_ = 0;
    placeCount_ = 0;
    // Back to the front when all is consumed, unless a copy still holds the front.
    if (start_ == end_ && !block_->IsHeld()) start_ = end_ = 0;
}

}  // namespace jrv
