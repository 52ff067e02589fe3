// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/log_json.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "analyser/packet_analysis.h"
#include "analyser/packet_json.h"
#include "codec/hex_text.h"
#include "ui/entry_listing.h"

namespace jrv {
namespace {

// "[hh:mm:ss]" or "[hh:mm:ss.mmmm]" at the front: the time; the rest without its line ends: the text.
void SplitEntry(std::string_view entry, std::string_view& time, std::string_view& text) {
    // "[23:14:35] abc\r\n" gives the time "23:14:35" and the text "abc". Without a closed bracket
    // at the front, `time` is left untouched, so the caller passes it in empty.
    text = entry;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close != std::string_view::npos) {
            time = text.substr(1, close - 1);
            text.remove_prefix(close + 1);
            if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
}

constexpr std::string_view VERDICT_START = " -- ";
constexpr int DAY_SECONDS = 24 * 3600;

// The device line's verdict: after its last " -- " (a device's ID is shown
// before the address, the server's own texts hold none).
std::optional<std::string_view> VerdictOf(std::string_view text) {
    // Only the first line is searched, so a " -- " in a listing further down is not taken for a
    // verdict. Where there is no line end, the whole text is the line.
    const std::string_view line = text.substr(0, text.find("\r\n"));
    const size_t start = line.rfind(VERDICT_START);
    if (start == std::string_view::npos) return std::nullopt;
    return line.substr(start + VERDICT_START.size());
}

// Gives -1 as soon as a place is past the end or holds no digit, so a caller may ask before it has
// checked the length.
int Digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

struct StampTime {
    int secondOfDay = -1;  // -1: no stamp
    int millisecond = -1;  // -1: the stamp shows none
};

// "hh:mm:ss" or "hh:mm:ss.mmmm" (the logs give the milliseconds four digits).
StampTime ReadStamp(std::string_view stamp) {
    const int hour = Digits(stamp, 0, 2), minute = Digits(stamp, 3, 2), second = Digits(stamp, 6, 2);
    if (stamp.size() < 8 || stamp[2] != ':' || stamp[5] != ':' || hour < 0 || minute < 0 || second < 0) return {};
    // "23:14:35" gives 23 * 3600 + 14 * 60 + 35 = 83675.
    StampTime time{hour * 3600 + minute * 60 + second};
    // The digits are read as a plain number, so ".0123" is 123 milliseconds. A bare point at the
    // end leaves -1, as if none were shown.
    if (stamp.size() > 9 && stamp[8] == '.') time.millisecond = Digits(stamp, 9, stamp.size() - 9);
    return time;
}

}  // namespace

std::string IsoEntryTime(std::chrono::system_clock::time_point when, std::string_view stamp) {
    using namespace std::chrono;
    const auto local = [](system_clock::time_point moment) {
        const std::time_t seconds = system_clock::to_time_t(moment);
        std::tm parts{};
        localtime_r(&seconds, &parts);
        return parts;
    };
    std::tm parts = local(when);
    int millisecond = static_cast<int>(duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000);
    const StampTime shown = ReadStamp(stamp);
    if (shown.secondOfDay >= 0) {
        // A stamp of 23:59:59 (86399) on an entry taken at 00:00:01 (1) is 86398 ahead, more than
        // half a day, so the date goes back one day. A stamp a little ahead of its moment stays on
        // the same date.
        const int secondOfDay = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
        // Stamped before midnight, taken after it: the day before.
        if (shown.secondOfDay - secondOfDay > DAY_SECONDS / 2) parts = local(when - hours(24));
        // The remainder keeps the field at three digits. A stamp without milliseconds keeps the
        // moment's own only when both show the same second; otherwise they would belong to another
        // second, and 0 is written.
        if (shown.millisecond >= 0) millisecond = shown.millisecond % 1000;
        else if (shown.secondOfDay != secondOfDay) millisecond = 0;
        // Only the time of day is replaced: the date and the offset stay those of the local moment
        // chosen above.
        parts.tm_hour = shown.secondOfDay / 3600;
        parts.tm_min = shown.secondOfDay / 60 % 60;
        parts.tm_sec = shown.secondOfDay % 60;
    }
    // The sign is printed apart from the amount, so both parts are taken from the absolute value:
    // -210 minutes becomes "-03:30".
    const long offset = parts.tm_gmtoff / 60;
    char text[64];  // room for any value the compiler sees possible
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millisecond,
                  offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::string JsonLineOf(const LogEntry& entry, WireEncoding encoding) {
    // Stays empty for an entry without a stamp, and IsoEntryTime then goes by the moment alone.
    std::string_view time;
    std::string_view text;
    SplitEntry(entry.text, time, text);
    const std::string iso = IsoEntryTime(entry.when, time);
    std::string out;
    // No packet means nothing to analyse: the object holds the time and the text without its
    // stamp, and ends here.
    if (entry.packet.empty()) {
        AppendJsonName(out += '{', "time", true);
        AppendJsonString(out, iso);
        AppendJsonName(out, "text");
        AppendJsonString(out, text);
        out += "}\n";
        return out;
    }
    PacketAnalysis analysis;
    std::string listing;
    AnalyseEntryPacket(entry, encoding, analysis, listing);
    const std::string hex = BytesToHexText(entry.packet);
    const PacketJsonFacts facts{.time = iso,
                                .direction = DirectionText(entry.direction),
                                .source = entry.source,
                                .destination = entry.destination,
                                .hex = hex,
                                .deviceId = entry.deviceId,
                                .verdict = VerdictOf(text)};
    AppendPacketJson(out, entry.packet, facts, analysis, listing);
    return out;
}

}  // namespace jrv
