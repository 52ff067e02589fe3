// What decode prints for one packet: the listing, or one JSON object.
#include "cli/decode_output.h"

#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "cli/decode_json.h"
#include "cli/line_ends.h"

namespace jrv {

bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice,
                  const std::function<void(std::string_view)>& out) {
    std::vector<ListingLine> lines;
    DeviceFields fields;
    uint8_t result = RESULT_SUCCESS;
    bool faulty = false;
    if (choice.device) {
        result = AnalyseDevicePacketLines(packet, lines, fields, choice.encoding);
        faulty = result != RESULT_SUCCESS;
    } else {
        faulty = AnalysePacketLines(packet, lines, choice.encoding) != 0;
    }
    if (choice.json) {
        std::string listing;
        RenderListing(packet, lines, listing);
        std::string json = "{";
        AppendDecodeMembers(json, packet, lines, listing, choice.device ? &fields : nullptr, result);
        json += "}\n";
        out(json);
    } else {
        // Handed out as it is rendered: a 3 MiB packet's listing is never held whole.
        LineEndWriter output(choice.crlf, out);
        StreamListing(packet, lines, [&output](std::string_view piece) { output.Write(piece); });
    }
    return faulty;
}

}  // namespace jrv
