// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The whole packets one receive took from the stream, handed to the owner in one
// notification, so an owner with a UI thread makes one queued call per receive.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/receive_block.h"
#include "codec/frame.h"

namespace jrv {

// 32 bits suffice: a receive's bytes stay below the longest packet a length
// field can announce plus one receive; half the size, for receives of thousands.
struct PacketPlace {
    uint32_t offset = 0;  // in the received bytes
    uint32_t length = 0;
};

// Valid only during the notification: it points into the client's buffers.
class ReceivedPackets {
public:
    // block, when given, is where received lies: a ReceivedCopy then holds it
    // instead of copying the bytes.
    ReceivedPackets(std::span<const uint8_t> received, std::span<const PacketPlace> places, std::string& textBuffer,
                    std::chrono::system_clock::time_point takenAt,
                    const std::shared_ptr<CReceiveBlock>* block = nullptr)
        : received_(received), places_(places), textBuffer_(textBuffer), takenAt_(takenAt), block_(block) {}

    size_t Count() const { return places_.size(); }
    std::span<const uint8_t> Packet(size_t index) const {
        return received_.subspan(places_[index].offset, places_[index].length);
    }
    // The packet's "0X%02X " text, rendered into one buffer the client reuses for
    // every receive (it only grows): valid until the next HexText call. An owner that must keep
    // the texts or wants a large packet's text in pieces renders them itself.
    std::string_view HexText(size_t index) const;
    // Every packet's bytes, back to back (the packets of a receive are taken
    // one after the other from the front of the stream): one copy carries them
    // all to another thread.
    std::span<const uint8_t> AllBytes() const {
        if (places_.empty()) return {};
        return received_.subspan(places_.front().offset,
                                  places_.back().offset + places_.back().length - places_.front().offset);
    }
    // One reading of the clock for all packets of the receive.
    std::chrono::system_clock::time_point TakenAt() const { return takenAt_; }
    const std::shared_ptr<CReceiveBlock>* Block() const { return block_; }

private:
    std::span<const uint8_t> received_;
    std::span<const PacketPlace> places_;
    std::string& textBuffer_;
    std::chrono::system_clock::time_point takenAt_;
    const std::shared_ptr<CReceiveBlock>* block_;
};

// A receive's packets carried to another thread in one call (the window
// renders their texts there): the client's block held, so the stream goes on
// in another one, or, given no block, a copy of the bytes.
class ReceivedCopy {
public:
    explicit ReceivedCopy(const ReceivedPackets& packets);

    // Every packet, back to back.
    std::span<const uint8_t> Bytes() const {
        return hold_ ? std::span<const uint8_t>(held_, size_) : std::span<const uint8_t>(copied_);
    }
    size_t Count() const { return count_; }

    // Calls visit with each packet's "0X%02X " text (and its bytes, when visit
    // takes them too), in order. The texts are
    // rendered into texts a slice of packets at a time (the texts of packets
    // back to back are the text of their bytes), small enough to be still in
    // cache when visited; texts only grows, so a reused one is not cleared or
    // filled before each render.
    template <typename Visit>
    void ForEachText(std::string& texts, Visit&& visit) const {
        const std::span<const uint8_t> bytes = Bytes();
        // Whole packets, as the stream framed them: their lengths are read again here.
        size_t at = 0;
        size_t length = PacketLength(bytes);
        while (length != 0) {
            const size_t sliceStart = at;
            const size_t slice = std::min(bytes.size() - at, std::max(TEXT_SLICE, length));
            const std::string_view text = RenderTexts(bytes.subspan(at, slice), texts);
            do {
                const std::string_view packetText = text.substr(5 * (at - sliceStart), 5 * length);
                if constexpr (std::is_invocable_v<Visit, std::string_view, std::span<const uint8_t>>)
                    visit(packetText, bytes.subspan(at, length));
                else
                    visit(packetText);
                at += length;
                length = PacketLength(bytes.subspan(at));
            } while (length != 0 && at + length <= sliceStart + slice);
        }
    }

    std::chrono::system_clock::time_point takenAt;

private:
    // The bytes whose texts are rendered at a time (a longer packet's whole).
    static constexpr size_t TEXT_SLICE = 65536;

    static std::string_view RenderTexts(std::span<const uint8_t> bytes, std::string& texts);
    static size_t PacketLength(std::span<const uint8_t> bytes) {
        const int frame = CheckFrame(bytes);
        return frame > 0 ? static_cast<size_t>(frame) : 0;
    }

    CBlockHold hold_;
    const uint8_t* held_ = nullptr;  // in the held block
    size_t size_ = 0;
    std::vector<uint8_t> copied_;
    size_t count_ = 0;
};

}  // namespace jrv
