// The JSON form of one packet's analysis, as `decode --json` prints it; `read
// --json` gives the same members for each packet of a capture. Written
// straight into text (cJSON's compact form and escaping), since `read` prints
// it for every packet of a capture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/listing_line.h"

namespace jrv {

// Appends lines (first, last: null for the 无 form, kind, label, value, error),
// text and, for the device side (fields given), the result code and the
// fields the server reads: members without the braces around them.
void AppendDecodeMembers(std::string& out, std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                         const std::string& listing, const DeviceFields* fields, uint8_t result);

// `"name":`, after a comma unless it is the first member.
void AppendJsonName(std::string& out, std::string_view name, bool first = false);
// The text quoted, with cJSON's escapes.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace jrv
