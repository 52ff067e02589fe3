// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Entries of one kind for one device that a hostile device can make at will
// (an answer that found its queue full, a packet its rule refuses while the
// device stays open): at most one a second. The first goes out as it always
// did; those that follow within the second are counted, and the count goes
// out as one entry when the second ends (where the transport keeps no timers:
// when the next one comes after it), and is the entry of the next second.
// Once a device goes, what it left out is said as it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jrv {

enum class RepeatKind : uint8_t { ANSWER_NOT_QUEUED, RULE_REFUSAL };
constexpr size_t REPEAT_KINDS = 2;
constexpr int64_t REPEAT_PERIOD_MS = 1000;

struct RepeatLimit {
    int64_t shownAt = 0;   // milliseconds since 1970 of the last entry of the kind; 0: none yet
    uint64_t leftOut = 0;  // entries of the kind not made since
    bool reportArmed = false;
};
using RepeatLimits = std::array<RepeatLimit, REPEAT_KINDS>;

inline RepeatLimit& LimitOf(RepeatLimits& limits, RepeatKind kind) { return limits[static_cast<size_t>(kind)]; }

// True while the second that began at shownAt lasts (a clock that went back ends it).
inline bool WithinRepeatPeriod(const RepeatLimit& limit, int64_t nowMs) {
    return limit.shownAt != 0 && nowMs >= limit.shownAt && nowMs - limit.shownAt < REPEAT_PERIOD_MS;
}

}  // namespace jrv
