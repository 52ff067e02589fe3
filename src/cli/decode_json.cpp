/*
 * Turns one packet's analysed lines into members of a cJSON object and prints such an object as
 * text. AddDecodeMembers appends the array of lines, the whole listing and, when fields is given,
 * the device-side results. PrintJsonLine leaves the object to its caller to free and adds no line
 * end.
 */
#include "cli/decode_json.h"

#include <cjson/cJSON.h>

#include <string_view>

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

void AddStringOrNull(cJSON* object, const char* name, bool present, const std::string& text) {
    if (present) cJSON_AddStringToObject(object, name, text.c_str());
    else cJSON_AddNullToObject(object, name);
}

}  // namespace

void AddDecodeMembers(cJSON* object, std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                      const std::string& listing, const DeviceFields* fields, uint8_t result) {
    cJSON* array = cJSON_AddArrayToObject(object, "lines");
    for (const ListingLine& line : lines) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "first", line.first);
        // end is one past the last byte: first 4 with end 6 gives last 5.
        if (line.HasBytes()) cJSON_AddNumberToObject(item, "last", line.end - 1);
        else cJSON_AddNullToObject(item, "last");
        cJSON_AddStringToObject(item, "kind", std::string(KindName(line.kind)).c_str());
        cJSON_AddStringToObject(item, "label", line.label.c_str());
        // Both keys are present on each line, one as a string and the other as null. LineErrorText
        // is called for value lines too, since arguments are evaluated before AddStringOrNull
        // tests present.
        AddStringOrNull(item, "value", !line.IsError(), line.value);
        AddStringOrNull(item, "error", line.IsError(), LineErrorText(packet, line));
        // The array owns item from here on, so it is not deleted separately.
        cJSON_AddItemToArray(array, item);
    }
    cJSON_AddStringToObject(object, "text", listing.c_str());
    if (fields != nullptr) {
        cJSON_AddNumberToObject(object, "result", result);
        cJSON_AddNumberToObject(object, "messageType", fields->messageType);
        cJSON_AddStringToObject(object, "connectDeviceId", fields->connectDeviceId.c_str());
        cJSON_AddStringToObject(object, "saveMessageNumber", fields->saveMessageNumber.c_str());
        cJSON_AddStringToObject(object, "saveDeviceId", fields->saveDeviceId.c_str());
    }
}

std::string PrintJsonLine(cJSON* object) {
    char* printed = cJSON_PrintUnformatted(object);
    // cJSON returns null when printing fails, which becomes an empty string. The copy must be made
    // before the buffer is freed.
    std::string text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    return text;
}

}  // namespace jrv
