// The whole packets one receive took from the stream, handed to the owner in one
// notification, so an owner with a UI thread makes one queued call per receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/receive_block.h"
#include "codec/frame.h"

namespace jrv {

struct PacketPlace {
    size_t offset = 0;  // in the received bytes
    size_t length = 0;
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

    // Renders the "0X%02X " text of every packet into texts (one pass over all
    // the bytes: the texts of packets back to back are the text of their
    // bytes), then calls visit with each packet's text, in order. texts only
    // grows, so a reused one is not cleared or filled before each render.
    template <typename Visit>
    void ForEachText(std::string& texts, Visit&& visit) const {
        const std::string_view all = RenderTexts(texts);
        const std::span<const uint8_t> bytes = Bytes();
        for (size_t start = 0; start < bytes.size();) {
            // Whole packets, as the stream framed them: their lengths are read again here.
            const size_t length = PacketLength(bytes.subspan(start));
            if (length == 0) break;
            visit(all.substr(5 * start, 5 * length));
            start += length;
        }
    }
    std::string_view RenderTexts(std::string& texts) const;

    std::chrono::system_clock::time_point takenAt;

private:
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
