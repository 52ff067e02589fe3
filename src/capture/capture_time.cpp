// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/capture_time.h"

#include <cstdio>
#include <ctime>

namespace jrv {

std::string CaptureTimeText(int64_t micros) {
    // Floor division, so times before 1970 still show a valid fraction.
    int64_t seconds = micros / 1000000;
    int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    // One conversion per second of capture: a capture has many frames per second.
    thread_local int64_t cachedSecond = INT64_MIN;
    thread_local char cachedText[32] = {};
    if (seconds != cachedSecond) {
        const std::time_t moment = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&moment, &local);
        std::strftime(cachedText, sizeof cachedText, "%Y-%m-%d %H:%M:%S", &local);
        cachedSecond = seconds;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s.%06lld", cachedText, static_cast<long long>(fraction));
    return text;
}

}  // namespace jrv
