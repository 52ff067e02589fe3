// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/log_time.h"

#include <cstdio>
#include <ctime>

namespace jrv {

// Splits a clock reading into local time of day and milliseconds, and formats such a value as log
// text.
LogTime LocalLogTime(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    // floor rounds towards the past, so the remainder taken below stays within 0..999 ms even
    // before 1970: -250 ms gives second -1 and 750 ms, where truncation would give -250.
    const auto wholeSeconds = floor<seconds>(moment);
    const std::time_t since1970 = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&since1970, &local);
    LogTime time;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.millisecond = static_cast<int>(duration_cast<milliseconds>(moment - wholeSeconds).count());
    return time;
}

std::string FormatLogTime(const LogTime& time) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04d", time.hour, time.minute,
                                     time.second, time.millisecond);
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace jrv
