#include "ui/log_json.h"

#include <string_view>

#include "analyser/packet_analysis.h"
#include "analyser/packet_json.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

// "[hh:mm:ss]" or "[hh:mm:ss.mmmm]" at the front: the time; the rest without its line ends: the text.
void SplitEntry(std::string_view entry, std::string_view& time, std::string_view& text) {
    text = entry;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close != std::string_view::npos) {
            time = text.substr(1, close - 1);
            text.remove_prefix(close + 1);
            if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
}

}  // namespace

std::string JsonLineOf(const LogEntry& entry, WireEncoding encoding) {
    std::string_view time;
    std::string_view text;
    SplitEntry(entry.text, time, text);
    std::string out;
    if (entry.packet.empty()) {
        AppendJsonName(out += '{', "time", true);
        AppendJsonString(out, time);
        AppendJsonName(out, "text");
        AppendJsonString(out, text);
        out += "}\n";
        return out;
    }
    PacketAnalysis analysis;
    AnalysePacketSide(entry.packet, entry.direction == CaptureDirection::FROM_DEVICE, encoding, analysis);
    std::string listing;
    RenderListing(entry.packet, analysis.lines, listing);
    const std::string hex = BytesToHexText(entry.packet);
    const PacketJsonFacts facts{.time = time,
                                .direction = DirectionText(entry.direction),
                                .source = entry.source,
                                .destination = entry.destination,
                                .hex = hex};
    AppendPacketJson(out, entry.packet, facts, analysis, listing);
    return out;
}

}  // namespace jrv
