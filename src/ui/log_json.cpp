#include "ui/log_json.h"

#include <string_view>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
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

void AppendPacketMembers(std::string& out, const LogEntry& entry, WireEncoding encoding) {
    const bool deviceSide = entry.direction == CaptureDirection::FROM_DEVICE;
    AppendJsonName(out, "direction");
    AppendJsonString(out, DirectionText(entry.direction));
    if (!entry.source.empty()) {
        AppendJsonName(out, "source");
        AppendJsonString(out, entry.source);
    }
    if (!entry.destination.empty()) {
        AppendJsonName(out, "destination");
        AppendJsonString(out, entry.destination);
    }
    std::vector<ListingLine> lines;
    DeviceFields fields;
    uint8_t result = RESULT_SUCCESS;
    bool faulty = false;
    if (deviceSide) {
        result = AnalyseDevicePacketLines(entry.packet, lines, fields, encoding);
        faulty = result != RESULT_SUCCESS;
    } else {
        faulty = AnalysePacketLines(entry.packet, lines, encoding) != 0;
    }
    std::string listing;
    RenderListing(entry.packet, lines, listing);
    AppendJsonName(out, "hex");
    AppendJsonString(out, BytesToHexText(entry.packet));
    AppendJsonName(out, "fault");
    out += faulty ? "true" : "false";
    out += ',';
    AppendDecodeMembers(out, entry.packet, lines, listing, deviceSide ? &fields : nullptr, result);
}

}  // namespace

std::string JsonLineOf(const LogEntry& entry, WireEncoding encoding) {
    std::string_view time;
    std::string_view text;
    SplitEntry(entry.text, time, text);
    std::string out;
    AppendJsonName(out += '{', "time", true);
    AppendJsonString(out, time);
    if (entry.packet.empty()) {
        AppendJsonName(out, "text");
        AppendJsonString(out, text);
    } else {
        AppendPacketMembers(out, entry, encoding);
    }
    out += "}\n";
    return out;
}

}  // namespace jrv
