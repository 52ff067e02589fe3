// The analyser of one packet and the field procedures every message analysis is
// made of. Each procedure checks the bytes left before it reads, writes its line,
// and on a fault writes the error line and gives false: the caller then ends the
// analysis at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/listing_line.h"
#include "codec/packet_buffer.h"
#include "codec/wire_text.h"

namespace jrv {

// Made for one packet, used for one analysis, then discarded.
struct PacketAnalyser {
    PacketAnalyser(std::vector<ListingLine>& output, std::span<const uint8_t> packet, WireEncoding wireEncoding)
        : lines(output), encoding(wireEncoding), view(MakePacketView(packet)) {}

    std::vector<ListingLine>& lines;  // the output, owned by the caller
    WireEncoding encoding;
    PacketBuffer view;                 // the packet; readPos is the next unread byte
    uint32_t mark = 0;                 // first byte not yet shown on a line
    std::span<const uint8_t> scratch;  // the bytes of the last string or block field
    DeviceFields fields;               // filled as their fields are read
};

// A line whose byte part runs from the mark to the read position; a value line
// then moves the mark to the read position.
void AddLine(PacketAnalyser& analyser, LineKind kind, std::string_view label, std::string value = {});

inline uint32_t BytesLeft(const PacketAnalyser& analyser) {
    return analyser.view.writePos - analyser.view.readPos;
}
inline bool AtEnd(const PacketAnalyser& analyser) { return BytesLeft(analyser) == 0; }

// The next count bytes, which the caller has checked are there; the read
// position moves past them.
std::span<const uint8_t> TakeBytes(PacketAnalyser& analyser, uint32_t count);

// Packet bytes shown as text through the wire encoding, up to a first zero byte.
std::string ShownText(const PacketAnalyser& analyser, std::span<const uint8_t> bytes);

// The header's remaining length, with its line (missing note "消息长度" on failure).
bool AnalyseRemainingLength(PacketAnalyser& analyser, uint32_t& length);

// A big-endian number of width 1, 2 or 4 bytes; the missing line when short.
// No value line: the caller words the value.
bool TakeNumber(PacketAnalyser& analyser, std::string_view label, int width, uint32_t& value);

// A number shown as signed decimal (so 4-byte values from 2^31 on are negative).
bool AnalyseNumberField(PacketAnalyser& analyser, std::string_view label, int width, uint32_t& value);
bool AnalyseNumberField(PacketAnalyser& analyser, std::string_view label, int width);

// A number shown as the text `word` gives for it; a value it gives no text for
// gets the wrong line.
template <class Wording>  // std::optional<std::string>(uint32_t)
bool AnalyseWordedField(PacketAnalyser& analyser, std::string_view label, int width, uint32_t& value,
                        Wording word) {
    if (!TakeNumber(analyser, label, width, value)) return false;
    std::optional<std::string> text = word(value);
    if (!text) {
        AddLine(analyser, LineKind::WRONG, label);
        return false;
    }
    AddLine(analyser, LineKind::VALUE, label, std::move(*text));
    return true;
}

// The length and the bytes of a string field, the bytes left in scratch; writes
// the length line, or the missing line for the length (label + "长度") or the text.
bool TakeStringField(PacketAnalyser& analyser, std::string_view label);

// A whole string field. A required text is compared as zero-terminated text.
bool AnalyseStringField(PacketAnalyser& analyser, std::string_view label, std::string_view required = {});

// count raw bytes, never printed in the note.
bool AnalyseBlockField(PacketAnalyser& analyser, std::string_view label, uint32_t count);

// True at the end of the packet; otherwise the leftover line.
bool CheckLeftover(PacketAnalyser& analyser);

}  // namespace jrv
