#include "client/received_packets.h"

#include "codec/hex_text.h"

namespace jrv {

std::string_view ReceivedPackets::HexText(size_t index) const {
    textBuffer_.clear();  // keeps its room: no allocation once it has grown
    AppendHexText(textBuffer_, Packet(index));
    return textBuffer_;
}

void ReceivedCopy::RenderTexts(std::string& texts) const {
    texts.clear();
    AppendHexText(texts, bytes);
}

ReceivedCopy::ReceivedCopy(const ReceivedPackets& packets) : takenAt(packets.TakenAt()) {
    const std::span<const uint8_t> all = packets.AllBytes();
    bytes.assign(all.begin(), all.end());
    lengths.reserve(packets.Count());
    for (size_t i = 0; i < packets.Count(); ++i) lengths.push_back(packets.Packet(i).size());
}

}  // namespace jrv
