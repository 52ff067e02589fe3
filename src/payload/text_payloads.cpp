/*
 * Builds save-data packets from typed text. Each builder works out the body length first, because
 * the packet is started with it, and then appends the fields in wire order; a null packet from
 * StartSaveData is handed back as it is. The timed builders put the six time bytes ahead of the
 * payload. Float text is parsed to its end before a packet is started, so a bad entry leaves no
 * half-written packet.
 */
#include "payload/text_payloads.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/message_fields.h"
#include "payload/leading_integer.h"

namespace jrv {
namespace {

uint16_t MessageNumberOf(OptionalText text) { return text ? MessageNumberFromText(*text) : 0; }

// The six plain time bytes, without range checks: only readers check.
void WriteDefaultTime(PacketBuffer& packet, OptionalText timeText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (timeText && timeText->size() == 14) {
        // sscanf needs a terminating NUL, which a string_view does not promise, so the text is
        // copied. "20150322223112" splits into 2015, 3, 22, 22, 31 and 12. Numbers that sscanf
        // does not reach stay 0.
        const std::string text(*timeText);
        std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted to match what the text
        // branch yields.
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    // The year travels as its distance from 2000, so 2015 becomes 15. The cast keeps the low 8
    // bits.
    for (int value : {year - 2000, month, day, hour, minute, second}) WriteByte(packet, static_cast<uint8_t>(value));
}

struct FloatPoint {
    uint16_t stream;
    float value;
};

// Reads the float text; false when an entry breaks the grammar. Entries beyond
// MAX_FLOAT_POINTS are checked but not kept.
bool ParseFloatPoints(std::string_view text, std::vector<FloatPoint>& points) {
    size_t pos = 0;
    // Empty text gives no points and still succeeds. A single ';' at the end is accepted, because
    // pos then equals the size, but ";;" leaves an empty entry, which fails.
    while (pos < text.size()) {
        // Nothing of an entry reaches past the next ';', so reading stops there too.
        const size_t semicolon = text.find(';', pos);
        const std::string entry(text.substr(pos, semicolon == std::string_view::npos ? std::string_view::npos
                                                                                      : semicolon - pos));
        int stream = 0;
        float value = 0;
        if (std::sscanf(entry.c_str(), "%d,%f", &stream, &value) != 2) return false;
        if (points.size() < MAX_FLOAT_POINTS) points.push_back({static_cast<uint16_t>(stream), value});
        if (semicolon == std::string_view::npos) break;
        pos = semicolon + 1;
    }
    return true;
}

}  // namespace

PacketPtr PacketSaveDelimited(OptionalText deviceId, OptionalText messageNumber, std::string_view text) {
    auto packet = StartSaveData(static_cast<uint32_t>(FixedBytes(SAVE_DELIMITED_FIELDS) + text.size()), deviceId,
                                MessageNumberOf(messageNumber), SAVE_DELIMITED);
    if (packet) WriteString(*packet, text);
    return packet;
}

PacketPtr PacketSaveDelimitedWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view text,
                                      OptionalText defaultTime) {
    auto packet = StartSaveData(static_cast<uint32_t>(FixedBytes(SAVE_DELIMITED_TIME_FIELDS) + text.size()), deviceId,
                                MessageNumberOf(messageNumber), SAVE_DELIMITED_TIME);
    if (!packet) return packet;
    WriteDefaultTime(*packet, defaultTime);
    WriteString(*packet, text);
    return packet;
}

PacketPtr PacketSaveFloatsWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view floats,
                                   OptionalText defaultTime) {
    std::vector<FloatPoint> points;
    if (!ParseFloatPoints(floats, points)) return nullptr;
    // Counts the points kept, not the entries typed: 1001 entries give 1000 here. The length, the
    // count field and the loop below all rest on this number and must agree.
    const auto count = static_cast<uint32_t>(points.size());
    const uint32_t length = FixedBytes(SAVE_FLOAT_FIELDS) + FixedBytes(FLOAT_POINT_FIELDS) * count;
    auto packet = StartSaveData(length, deviceId, MessageNumberOf(messageNumber), SAVE_FLOAT_TIME);
    if (!packet) return packet;
    WriteDefaultTime(*packet, defaultTime);
    WriteNumberField(*packet, POINT_COUNT_FIELD, count);
    for (const FloatPoint& point : points) {
        WriteNumberField(*packet, STREAM_FIELD, point.stream);
        WriteRawFloat(*packet, point.value);
    }
    return packet;
}

}  // namespace jrv
