// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "payload/text_payloads.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "payload/leading_integer.h"

namespace jrv {
namespace {

uint16_t MessageNumberOf(OptionalText text) { return text ? MessageNumberFromText(*text) : 0; }

// The time as typed, without range checks: only readers check.
PacketTime DefaultTimeOf(OptionalText timeText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (timeText && timeText->size() == 14) {
        const std::string text(*timeText);
        std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    // Kept modulo 256 as the packet's bytes keep them.
    return {static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
            static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
}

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
    return PacketSaveText(deviceId, MessageNumberOf(messageNumber), text);
}

PacketPtr PacketSaveDelimitedWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view text,
                                      OptionalText defaultTime) {
    return PacketSaveTextWithTime(deviceId, MessageNumberOf(messageNumber), DefaultTimeOf(defaultTime), text);
}

PacketPtr PacketSaveFloatsWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view floats,
                                   OptionalText defaultTime) {
    std::vector<FloatPoint> points;
    if (!ParseFloatPoints(floats, points)) return nullptr;
    return PacketSaveFloats(deviceId, MessageNumberOf(messageNumber), DefaultTimeOf(defaultTime), points);
}

}  // namespace jrv
