// The JSON form of one packet's analysis, as `decode --json` prints it; `read
// --json` gives the same members for each packet of a capture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/listing_line.h"

struct cJSON;

namespace jrv {

// Adds lines (first, last: null for the 无 form, kind, label, value, error),
// text and, for the device side (fields given), the result code and the
// fields the server reads.
void AddDecodeMembers(cJSON* object, std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                      const std::string& listing, const DeviceFields* fields, uint8_t result);

// The object printed on one line.
std::string PrintJsonLine(cJSON* object);

}  // namespace jrv
