// What decode prints for one packet: the listing, or one JSON object.
#include "cli/decode_output.h"

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"

namespace jrv {
namespace {

std::string_view KindName(LineKind kind) {
    switch (kind) {
        case LineKind::VALUE: return "value";
        case LineKind::MISSING: return "missing";
        case LineKind::MUST_BE: return "must-be";
        case LineKind::WRONG: return "wrong";
        case LineKind::LEFTOVER: return "leftover";
    }
    return "value";
}

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};

void AddStringOrNull(cJSON* object, const char* name, bool present, const std::string& text) {
    if (present) cJSON_AddStringToObject(object, name, text.c_str());
    else cJSON_AddNullToObject(object, name);
}

// lines (first, last: null for the 无 form, kind, label, value, error), text and,
// for the device side, the result code and the fields the server reads.
std::string DecodeJson(std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                       const std::string& listing, const DeviceFields* fields, uint8_t result) {
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    cJSON* array = cJSON_AddArrayToObject(root.get(), "lines");
    for (const ListingLine& line : lines) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "first", line.first);
        if (line.HasBytes()) cJSON_AddNumberToObject(item, "last", line.end - 1);
        else cJSON_AddNullToObject(item, "last");
        cJSON_AddStringToObject(item, "kind", std::string(KindName(line.kind)).c_str());
        cJSON_AddStringToObject(item, "label", line.label.c_str());
        AddStringOrNull(item, "value", !line.IsError(), line.value);
        AddStringOrNull(item, "error", line.IsError(), LineErrorText(packet, line));
        cJSON_AddItemToArray(array, item);
    }
    cJSON_AddStringToObject(root.get(), "text", listing.c_str());
    if (fields != nullptr) {
        cJSON_AddNumberToObject(root.get(), "result", result);
        cJSON_AddNumberToObject(root.get(), "messageType", fields->messageType);
        cJSON_AddStringToObject(root.get(), "connectDeviceId", fields->connectDeviceId.c_str());
        cJSON_AddStringToObject(root.get(), "saveMessageNumber", fields->saveMessageNumber.c_str());
        cJSON_AddStringToObject(root.get(), "saveDeviceId", fields->saveDeviceId.c_str());
    }
    char* printed = cJSON_PrintUnformatted(root.get());
    std::string text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    return text;
}

}  // namespace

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
        const std::string json = DecodeJson(packet, lines, listing, choice.device ? &fields : nullptr, result);
        out(json);
        out("\n");
    } else {
        // Handed out as it is rendered: a 3 MiB packet's listing is never held whole.
        StreamListing(packet, lines, out);
    }
    return faulty;
}

}  // namespace jrv
