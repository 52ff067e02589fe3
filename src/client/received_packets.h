// The whole packets one receive took from the stream, handed to the owner in one
// notification, so an owner with a UI thread makes one queued call per receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

struct PacketPlace {
    size_t offset = 0;  // in the received bytes
    size_t length = 0;
};

// Valid only during the notification: it points into the client's buffers.
class ReceivedPackets {
public:
    ReceivedPackets(std::span<const uint8_t> received, std::span<const PacketPlace> places, std::string& textBuffer,
                    std::chrono::system_clock::time_point takenAt)
        : received_(received), places_(places), textBuffer_(textBuffer), takenAt_(takenAt) {}

    size_t Count() const { return places_.size(); }
    std::span<const uint8_t> Packet(size_t index) const {
        return received_.subspan(places_[index].offset, places_[index].length);
    }
    // The packet's "0X%02X " text, rendered into one buffer the client reuses for
    // every receive: valid until the next HexText call. An owner that must keep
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

private:
    std::span<const uint8_t> received_;
    std::span<const PacketPlace> places_;
    std::string& textBuffer_;
    std::chrono::system_clock::time_point takenAt_;
};

// A receive's packets copied out of the client's buffers, to be carried to
// another thread in one call (the window renders their texts there).
struct ReceivedCopy {
    explicit ReceivedCopy(const ReceivedPackets& packets);

    // Renders the "0X%02X " text of every packet into texts (one pass over all
    // the bytes: the texts of packets back to back are the text of their
    // bytes), then calls visit with each packet's text, in order.
    template <typename Visit>
    void ForEachText(std::string& texts, Visit&& visit) const {
        RenderTexts(texts);
        size_t start = 0;
        for (size_t length : lengths) {
            visit(std::string_view(texts).substr(start, 5 * length));
            start += 5 * length;
        }
    }
    void RenderTexts(std::string& texts) const;

    std::vector<uint8_t> bytes;  // every packet, back to back
    std::vector<size_t> lengths;
    std::chrono::system_clock::time_point takenAt;
};

}  // namespace jrv
