// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What decode prints for one packet: the listing, or one JSON object.
#include "analyser/decode_output.h"

#include <string>
#include <vector>

#include "analyser/line_ends.h"
#include "analyser/packet_json.h"

namespace jrv {

namespace {

// text takes every piece of the output; hexText, when given, takes the long
// byte parts' bytes instead of their text.
bool WriteDecodedTo(std::span<const uint8_t> packet, const DecodeChoice& choice,
                    const std::function<void(std::string_view)>& text,
                    const std::function<void(std::span<const uint8_t>)>& hexText) {
    PacketAnalysis analysis;
    const bool faulty = AnalysePacketSide(packet, choice.device, choice.encoding, analysis);
    const std::vector<ListingLine>& lines = analysis.lines;
    if (choice.json) {
        std::string listing;
        RenderListing(packet, lines, listing);
        std::string json;
        AppendPacketJson(json, packet, {}, analysis, listing);
        text(json);
        return faulty;
    }
    // Handed out as it is rendered: a 3 MiB packet's listing is never held whole.
    LineEndWriter output(choice.crlf, text);
    const auto lineText = [&output](std::string_view piece) { output.Write(piece); };
    if (!hexText) {
        StreamListing(packet, lines, lineText);
        return faulty;
    }
    // Hex text holds no CR or LF: it passes the line-end writer by, once that
    // has let go of a CR it held back.
    StreamListing(packet, lines, ListingSink{lineText, [&](std::span<const uint8_t> bytes) {
                                                 output.Finish();
                                                 hexText(bytes);
                                             }});
    return faulty;
}

}  // namespace

bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice,
                  const std::function<void(std::string_view)>& out) {
    return WriteDecodedTo(packet, choice, out, nullptr);
}

bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice, const ListingSink& out) {
    return WriteDecodedTo(packet, choice, out.text, out.hexText);
}

}  // namespace jrv
