// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "dissector/listing_probes.h"

#include <array>
#include <span>
#include <string_view>

#include "analyser/listing_line.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "payload/json_forms.h"

namespace jrv {
namespace {

// Stand-ins for the label and the value: bytes no label or value holds.
constexpr std::string_view LABEL_MARK = "\x01";
constexpr std::string_view VALUE_MARK = "\x02";

// text split around mark, which must be in it once.
bool SplitAt(std::string_view text, std::string_view mark, std::string& before, std::string& after) {
    const size_t at = text.find(mark);
    if (at == std::string_view::npos || text.find(mark, at + 1) != std::string_view::npos) return false;
    before = text.substr(0, at);
    after = text.substr(at + mark.size());
    return true;
}

std::string ErrorText(LineKind kind, std::string_view label, std::string_view value,
                      std::span<const uint8_t> packet = {}) {
    const ListingLine line{0, static_cast<uint32_t>(packet.size()), kind, std::string(label), std::string(value)};
    return LineErrorText(packet, line);
}

bool ProbeHexByte(std::string& format) {
    constexpr uint8_t PROBE = 0xAB;
    std::string text;
    AppendHexText(text, std::span<const uint8_t>(&PROBE, 1));
    std::string before, after;
    if (!SplitAt(text, "AB", before, after)) return false;
    format = before + "%02X" + after;
    // Two bytes are the two texts in a row.
    constexpr uint8_t PAIR[] = {0x0F, 0xF0};
    std::string pair;
    AppendHexText(pair, PAIR);
    return pair == before + "0F" + after + before + "F0" + after;
}

}  // namespace

bool ProbeErrorTemplates(ErrorTemplates& t, std::string& error) {
    std::string wrongBefore, wrongAfter, middle;
    constexpr uint8_t SURPLUS[] = {0x5A};
    std::string hex;
    AppendHexText(hex, SURPLUS);
    const bool ok =
        SplitAt(ErrorText(LineKind::MISSING, LABEL_MARK, {}), LABEL_MARK, t.missingBefore, t.missingAfter) &&
        SplitAt(ErrorText(LineKind::MUST_BE, LABEL_MARK, VALUE_MARK), LABEL_MARK, t.mustBeBefore, middle) &&
        SplitAt(middle, VALUE_MARK, t.mustBeMiddle, t.mustBeAfter) &&
        SplitAt(ErrorText(LineKind::WRONG, LABEL_MARK, {}), LABEL_MARK, t.wrongBefore, t.wrongAfter) &&
        SplitAt(ErrorText(LineKind::WRONG, LABEL_MARK, VALUE_MARK), VALUE_MARK, wrongBefore, wrongAfter) &&
        wrongBefore == t.wrongBefore && wrongAfter == t.wrongAfter &&
        SplitAt(ErrorText(LineKind::LEFTOVER, {}, {}, SURPLUS), hex, t.leftoverBefore, t.leftoverAfter) &&
        ProbeHexByte(t.hexByteFormat);
    if (!ok) error = "the listing's error notes are not worded as the dissector expects";
    return ok;
}

bool ProbeJsonFailures(std::vector<JsonFailure>& failures, std::string& error) {
    struct Probe {
        uint8_t dataType;
        std::string_view key;
        std::string_view document;
        uint8_t code;  // what the validator must answer, so each probe meets the failure it names
    };
    static constexpr std::array<Probe, 11> PROBES = {{
        {SAVE_JSON_FORM1, "not_json", "x", JSON_FORM1_NOT_JSON},
        {SAVE_JSON_FORM1, "no_datastreams", "{}", JSON_FORM1_NO_DATASTREAMS},
        {SAVE_JSON_FORM1, "no_id", R"({"datastreams":[]})", JSON_FORM1_NO_ID},
        {SAVE_JSON_FORM1, "no_datapoints", R"({"datastreams":[{"id":"a"}]})", JSON_FORM1_NO_DATAPOINTS},
        {SAVE_JSON_FORM1, "no_value", R"({"datastreams":[{"id":"a","datapoints":[{}]}]})", JSON_FORM1_NO_VALUE},
        {SAVE_JSON_FORM2, "not_json", "x", JSON_FORM23_NOT_JSON},
        {SAVE_JSON_FORM2, "no_stream_name", "{}", JSON_FORM2_NO_STREAM_NAME},
        {SAVE_JSON_FORM3, "not_json", "x", JSON_FORM23_NOT_JSON},
        {SAVE_JSON_FORM3, "not_object", "{}", JSON_FORM3_NOT_OBJECT},
        {SAVE_JSON_FORM3, "no_stream_name", R"({"a":1})", JSON_FORM3_BAD_STREAM},
        {SAVE_JSON_FORM3, "bad_time", R"({"a":{"b":1}})", JSON_FORM3_BAD_STREAM},
    }};
    failures.clear();
    for (const Probe& probe : PROBES) {
        std::string detail;
        if (JsonValidatorForType(probe.dataType)(probe.document, detail) != probe.code) {
            error = "the JSON validator of data type " + std::to_string(probe.dataType) + " does not answer " +
                    std::string(probe.key) + " as the dissector expects";
            return false;
        }
        failures.push_back({probe.dataType, std::string(probe.key), detail});
    }
    return true;
}

}  // namespace jrv
