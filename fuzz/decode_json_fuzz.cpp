// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// decode --json on any packet, both analyses: one line of JSON (so --each
// gives JSON Lines) that parses as an object whose lines follow each other
// through the packet, whose text is the listing, and which has a result code
// exactly with the device-side analysis.
#include <cjson/cJSON.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analyser/decode_output.h"
#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "fuzz_check.h"

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

const cJSON* Member(const cJSON* object, const char* name) { return cJSON_GetObjectItemCaseSensitive(object, name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    for (const bool device : {false, true}) {
        const jrv::DecodeChoice choice{device, true, false, (size & 1) ? jrv::WireEncoding::UTF8 : jrv::WireEncoding::GBK};
        std::string out;
        const bool faulty = jrv::WriteDecoded(packet, choice, [&](std::string_view piece) { out.append(piece); });
        FUZZ_CHECK(!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1);

        const JsonPtr root(cJSON_ParseWithLength(out.data(), out.size() - 1), cJSON_Delete);
        FUZZ_CHECK(cJSON_IsObject(root.get()));
        const cJSON* lines = Member(root.get(), "lines");
        FUZZ_CHECK(cJSON_IsArray(lines) && cJSON_GetArraySize(lines) > 0);
        double mark = 0;
        const cJSON* line = nullptr;
        int index = 0;
        const int count = cJSON_GetArraySize(lines);
        cJSON_ArrayForEach(line, lines) {
            const cJSON* first = Member(line, "first");
            const cJSON* last = Member(line, "last");
            const cJSON* value = Member(line, "value");
            const cJSON* error = Member(line, "error");
            FUZZ_CHECK(cJSON_IsNumber(first) && first->valuedouble == mark);
            FUZZ_CHECK(cJSON_IsNull(last) || (cJSON_IsNumber(last) && last->valuedouble >= first->valuedouble &&
                                              last->valuedouble < static_cast<double>(size)));
            FUZZ_CHECK(cJSON_IsString(Member(line, "label")) && cJSON_IsString(Member(line, "kind")));
            // A line is a value or an error, and only the last can be an error.
            FUZZ_CHECK(cJSON_IsString(value) != cJSON_IsString(error));
            FUZZ_CHECK(cJSON_IsNull(value) == cJSON_IsString(error));
            if (cJSON_IsString(error)) FUZZ_CHECK(++index == count && faulty);
            else ++index;
            if (cJSON_IsNumber(last) && cJSON_IsString(value)) mark = last->valuedouble + 1;
        }

        // The text is the listing decode prints.
        std::vector<jrv::ListingLine> listingLines;
        jrv::DeviceFields fields;
        if (device) jrv::AnalyseDevicePacketLines(packet, listingLines, fields, choice.encoding);
        else jrv::AnalysePacketLines(packet, listingLines, choice.encoding);
        std::string listing;
        jrv::RenderListing(packet, listingLines, listing);
        const cJSON* text = Member(root.get(), "text");
        FUZZ_CHECK(cJSON_IsString(text) && listing == text->valuestring);
        FUZZ_CHECK(cJSON_IsNumber(Member(root.get(), "result")) == device);
        if (device) FUZZ_CHECK(faulty == (Member(root.get(), "result")->valuedouble != 0));
    }
    return 0;
}
