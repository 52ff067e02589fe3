/*
 * Reads one packet field by field and records a listing line for each field or fault. The Take
 * procedures move view.readPos forward, and AddLine cuts a line's byte range from mark to readPos,
 * moving mark up for value lines. The gap between the two is what has been read but not yet shown,
 * so a procedure reads first and adds its line afterwards, in packet order.
 */
#include "analyser/field_procedures.h"

#include <algorithm>

#include "codec/field_readers.h"

namespace jrv {
namespace {

constexpr std::string_view NOT_PRINTED = "[不打印二进制数据]";

// Text up to a first zero byte, as the packet's bytes compare.
std::string_view UpToZero(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

}  // namespace

void AddLine(PacketAnalyser& analyser, LineKind kind, std::string_view label, std::string value) {
    const uint32_t position = analyser.view.readPos;
    analyser.lines.push_back({analyser.mark, position, kind, std::string(label), std::move(value)});
    // An error line leaves the mark alone, so bytes that were read and then rejected stand on that
    // line. A short number is not read at all, and its line has an empty range if the mark was
    // already at readPos.
    if (kind == LineKind::VALUE) analyser.mark = position;
}

// The span points into view.data, not a copy. A count above BytesLeft would push readPos past
// writePos, and that unsigned difference would then wrap to a huge number.
std::span<const uint8_t> TakeBytes(PacketAnalyser& analyser, uint32_t count) {
    const std::span<const uint8_t> bytes(analyser.view.data + analyser.view.readPos, count);
    analyser.view.readPos += count;
    return bytes;
}

std::string ShownText(const PacketAnalyser& analyser, std::span<const uint8_t> bytes) {
    return FromWireText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, analyser.encoding);
}

bool AnalyseRemainingLength(PacketAnalyser& analyser, uint32_t& length) {
    // The reader consumes as it goes, so a failed line shows every byte taken.
    if (ReadRemainingLength(analyser.view, length) != 0) {
        AddLine(analyser, LineKind::MISSING, "消息长度");
        return false;
    }
    AddLine(analyser, LineKind::VALUE, "消息长度", std::to_string(length));
    return true;
}

bool TakeNumber(PacketAnalyser& analyser, std::string_view label, int width, uint32_t& value) {
    value = 0;
    if (BytesLeft(analyser) < static_cast<uint32_t>(width)) {
        AddLine(analyser, LineKind::MISSING, label);
        return false;
    }
    // Widths other than 1 and 2 take the 4-byte branch, so callers may pass only 1, 2 or 4.
    if (width == 1) {
        uint8_t byte = 0;
        ReadByte(analyser.view, byte);
        value = byte;
    } else if (width == 2) {
        uint16_t number = 0;
        ReadUint16(analyser.view, number);
        value = number;
    } else {
        ReadUint32(analyser.view, value);
    }
    return true;
}

bool AnalyseNumberField(PacketAnalyser& analyser, std::string_view label, int width, uint32_t& value) {
    if (!TakeNumber(analyser, label, width, value)) return false;
    // Four bytes FF FF FF FF show as -1, while two bytes FF FF show as 65535.
    const std::string text = width == 4 ? std::to_string(static_cast<int32_t>(value)) : std::to_string(value);
    AddLine(analyser, LineKind::VALUE, label, text);
    return true;
}

bool AnalyseNumberField(PacketAnalyser& analyser, std::string_view label, int width) {
    uint32_t value = 0;
    return AnalyseNumberField(analyser, label, width, value);
}

bool TakeStringField(PacketAnalyser& analyser, std::string_view label) {
    const std::string lengthLabel = std::string(label) + "长度";
    uint32_t length = 0;
    if (!AnalyseNumberField(analyser, lengthLabel, 2, length)) return false;
    if (BytesLeft(analyser) < length) {
        AddLine(analyser, LineKind::MISSING, label);
        return false;
    }
    // The text bytes are now read but have no line yet; the caller's next AddLine covers them.
    analyser.scratch = TakeBytes(analyser, length);
    return true;
}

bool AnalyseStringField(PacketAnalyser& analyser, std::string_view label, std::string_view required) {
    if (!TakeStringField(analyser, label)) return false;
    const std::string_view text(reinterpret_cast<const char*>(analyser.scratch.data()), analyser.scratch.size());
    // A field holding "abc", a zero byte and "x" matches a required "abc". An empty required text
    // switches the check off.
    if (!required.empty() && UpToZero(text) != UpToZero(required)) {
        AddLine(analyser, LineKind::MUST_BE, label, std::string(required));
        return false;
    }
    AddLine(analyser, LineKind::VALUE, label, ShownText(analyser, analyser.scratch));
    return true;
}

bool AnalyseBlockField(PacketAnalyser& analyser, std::string_view label, uint32_t count) {
    if (BytesLeft(analyser) < count) {
        AddLine(analyser, LineKind::MISSING, label);
        return false;
    }
    analyser.scratch = TakeBytes(analyser, count);
    AddLine(analyser, LineKind::VALUE, label, std::string(NOT_PRINTED));
    return true;
}

bool CheckLeftover(PacketAnalyser& analyser) {
    if (AtEnd(analyser)) return true;
    // Built directly because AddLine would end the range at readPos, while the surplus bytes start
    // there and run to writePos.
    analyser.lines.push_back({analyser.view.readPos, analyser.view.writePos, LineKind::LEFTOVER, {}, {}});
    return false;
}

}  // namespace jrv
