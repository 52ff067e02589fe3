// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The simulated server's sense of time: the wall clock, replaceable so tests
// can move it (the idle check works in seconds since 1970).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace jrv {

using ServerClock = std::function<std::chrono::system_clock::time_point()>;

inline std::chrono::system_clock::time_point SystemNow() { return std::chrono::system_clock::now(); }

inline int64_t SecondsSinceEpoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace jrv
