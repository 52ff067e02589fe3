// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "analyser/packet_json.h"

#include <cstring>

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
    // A kind with no case above is written as a plain value.
    return "value";
}

// Whether any of the eight bytes needs an escape: below 0x20, '"' or '\\'.
bool NeedsEscape(uint64_t word) {
    // Works on all eight bytes at once, using the top bit of each as its flag. Subtracting 0x20
    // sets that bit for a smaller byte (0x1F becomes 0xFF), while & ~word drops bytes from 0x80
    // up, so UTF-8 text passes. A borrow can wrongly flag the next byte, but only after a real hit
    // below it, so the zero or nonzero answer stays exact.
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    // XOR with a repeated character turns a matching byte into zero, which this then flags.
    auto zeroByte = [](uint64_t x) { return (x - ONES) & ~x & HIGHS; };
    const uint64_t below = (word - ONES * 0x20) & ~word & HIGHS;
    return (below | zeroByte(word ^ (ONES * '"')) | zeroByte(word ^ (ONES * '\\'))) != 0;
}

void AppendStringOrNull(std::string& out, bool present, std::string_view text) {
    if (present) AppendJsonString(out, text);
    else out += "null";
}

// The members of one object: a comma before each name but the first.
struct JsonMembers {
    std::string& out;
    bool first = true;

    // Returns the output itself so that the caller appends the value at once; a name left without
    // a value would break the JSON.
    std::string& Name(std::string_view name) {
        AppendJsonName(out, name, first);
        first = false;
        return out;
    }
};

void AppendFacts(JsonMembers& members, const PacketJsonFacts& facts, bool faulty) {
    if (facts.number) members.Name("number") += std::to_string(*facts.number);
    if (facts.time) AppendJsonString(members.Name("time"), *facts.time);
    if (facts.stream) members.Name("stream") += std::to_string(*facts.stream);
    // Direction is the gate for everything below: without it, hex, fault, deviceId and verdict are
    // left out even if set.
    if (!facts.direction) return;
    AppendJsonString(members.Name("direction"), *facts.direction);
    if (!facts.source.empty()) AppendJsonString(members.Name("source"), facts.source);
    if (!facts.destination.empty()) AppendJsonString(members.Name("destination"), facts.destination);
    AppendJsonString(members.Name("hex"), facts.hex);
    members.Name("fault") += faulty ? "true" : "false";
    if (facts.deviceId) AppendJsonString(members.Name("deviceId"), *facts.deviceId);
    if (facts.verdict) AppendJsonString(members.Name("verdict"), *facts.verdict);
}

void AppendLines(std::string& out, std::span<const uint8_t> packet, const std::vector<ListingLine>& lines) {
    out += '[';
    for (size_t i = 0; i < lines.size(); ++i) {
        const ListingLine& line = lines[i];
        if (i > 0) out += ',';
        AppendJsonName(out += '{', "first", true);
        out += std::to_string(line.first);
        AppendJsonName(out, "last");
        // end is exclusive: a line over bytes 2 and 3 has end 4 and gives last 3.
        out += line.HasBytes() ? std::to_string(line.end - 1) : "null";
        AppendJsonName(out, "kind");
        AppendJsonString(out, KindName(line.kind));
        AppendJsonName(out, "label");
        AppendJsonString(out, line.label);
        AppendJsonName(out, "value");
        // Of value and error, exactly one is a string and the other null.
        AppendStringOrNull(out, !line.IsError(), line.value);
        AppendJsonName(out, "error");
        // Arguments are evaluated before the present test inside the call, so the condition is
        // repeated here to ask for an error text only on error lines.
        AppendStringOrNull(out, line.IsError(), line.IsError() ? LineErrorText(packet, line) : std::string());
        out += '}';
    }
    out += ']';
}

// Writes past JsonMembers with a comma before every name, so it must come after at least one
// member; lines and text precede it.
void AppendDeviceFields(std::string& out, const PacketAnalysis& analysis) {
    const DeviceFields& fields = analysis.fields;
    AppendJsonName(out, "result");
    out += std::to_string(analysis.result);
    AppendJsonName(out, "messageType");
    out += std::to_string(fields.messageType);
    AppendJsonName(out, "connectDeviceId");
    AppendJsonString(out, fields.connectDeviceId);
    AppendJsonName(out, "saveMessageNumber");
    AppendJsonString(out, fields.saveMessageNumber);
    AppendJsonName(out, "saveDeviceId");
    AppendJsonString(out, fields.saveDeviceId);
}

}  // namespace

// The name goes out unescaped, so it must hold no quote, backslash or control character.
void AppendJsonName(std::string& out, std::string_view name, bool first) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    out += '"';
    // Marks the start of the text not yet written. For a"b, the quote at index 1 flushes a, sets
    // plain to 2 and adds the escape; the tail b follows after the loop.
    size_t plain = 0;  // runs without an escape are appended whole
    for (size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time past the long runs of a listing that need nothing.
        while (i + 8 <= text.size()) {
            uint64_t word = 0;
            // Copying avoids the alignment and aliasing trouble of reading the text through a
            // uint64_t pointer.
            std::memcpy(&word, text.data() + i, sizeof word);
            // i stays at the start of the word, and the code below then steps byte by byte to the
            // one that needs the escape.
            if (NeedsEscape(word)) break;
            i += 8;
        }
        // The skip can land exactly on the end, where text[i] would read past the view.
        if (i >= text.size()) break;
        // Where char is signed, UTF-8 bytes would be negative and pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += DIGITS[c >> 4];
                out += DIGITS[c & 15];
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

void AppendPacketJson(std::string& out, std::span<const uint8_t> packet, const PacketJsonFacts& facts,
                      const PacketAnalysis& analysis, const std::string& listing) {
    JsonMembers members{out += '{'};
    AppendFacts(members, facts, analysis.faulty);
    AppendLines(members.Name("lines"), packet, analysis.lines);
    AppendJsonString(members.Name("text"), listing);
    if (analysis.deviceSide) AppendDeviceFields(out, analysis);
    // The flag tells a member left out from one present but null, which the optional alone could
    // not.
    if (facts.withResultText) {
        const std::optional<std::string_view>& text = facts.resultText;
        AppendStringOrNull(members.Name("resultText"), text.has_value(), text.value_or(""));
    }
    // Line breaks inside strings are escaped, so this is the only raw one and each object stays on
    // one line.
    out += "}\n";
}

}  // namespace jrv
