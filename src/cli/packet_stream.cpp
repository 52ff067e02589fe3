// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/packet_stream.h"

#include <span>
#include <string_view>
#include <utility>

#include "codec/frame.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

// Where each piece that holds bytes ends in the stream, and its index.
struct PieceEnd {
    size_t end;
    size_t piece;
};

// Each piece converted alone, so the packets keep the texts they were given
// in; false when one is no hex text by itself (an odd digit count that the
// next piece completes), and the stream must be read joined.
bool ConvertPieces(const std::vector<std::string>& pieces, std::vector<uint8_t>& stream, std::vector<PieceEnd>& ends) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!HexTextToBytes(pieces[i], bytes)) return false;
        if (bytes.empty()) continue;
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        ends.push_back({stream.size(), i});
    }
    return true;
}

std::string JoinPieces(const std::vector<std::string>& pieces, size_t first, size_t last) {
    std::string text;
    for (size_t i = first; i < last; ++i) {
        if (pieces[i].empty()) continue;
        if (!text.empty()) text += ' ';
        text += pieces[i];
    }
    return text;
}

}  // namespace

StreamCutResult CutPacketStream(const std::vector<std::string>& pieces, std::vector<OutgoingPacket>& packets) {
    std::vector<uint8_t> stream;
    std::vector<PieceEnd> ends;
    if (!ConvertPieces(pieces, stream, ends)) {
        ends.clear();
        if (!HexTextToBytes(JoinPieces(pieces, 0, pieces.size()), stream)) return {StreamCut::NOT_HEX};
    }
    std::vector<OutgoingPacket> cut;
    size_t next = 0;  // the first piece that ends after the packets cut so far
    for (size_t at = 0; at < stream.size();) {
        const int length = CheckFrame(std::span<const uint8_t>(stream).subspan(at));
        if (length == FRAME_INCOMPLETE) return {StreamCut::ENDS_INSIDE, at, stream.size()};
        if (length == FRAME_MALFORMED) return {StreamCut::MALFORMED, at, stream.size()};
        const size_t end = at + static_cast<size_t>(length);
        const size_t first = next;
        const bool startsAPiece = at == 0 || (first > 0 && ends[first - 1].end == at);
        while (next < ends.size() && ends[next].end <= end) ++next;
        const bool endsAPiece = next > first && ends[next - 1].end == end;
        OutgoingPacket packet{
            {stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(end)}, {}};
        packet.text = startsAPiece && endsAPiece ? JoinPieces(pieces, ends[first].piece, ends[next - 1].piece + 1)
                                                 : BytesToHexText(packet.bytes);
        cut.push_back(std::move(packet));
        at = end;
    }
    packets = std::move(cut);
    return {};
}

}  // namespace jrv
