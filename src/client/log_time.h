// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The time stamp of a traffic-log entry: local wall-clock time to the millisecond.
#pragma once

#include <chrono>
#include <string>

namespace jrv {

struct LogTime {
    int hour = 0;         // 0..23
    int minute = 0;       // 0..59
    int second = 0;       // 0..59 (60 on a leap second)
    int millisecond = 0;  // 0..999
};

// The local time of a moment, as the logs show it.
LogTime LocalLogTime(std::chrono::system_clock::time_point moment);

// "%02d:%02d:%02d.%04d": the milliseconds take four digits, so 25 ms is "0025".
std::string FormatLogTime(const LogTime& time);

}  // namespace jrv
