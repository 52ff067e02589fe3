// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/traffic_log.h"

namespace jrv {

namespace {
// Keeps time-stamped packet texts oldest first and turns the order round on reading. AddEntry
// stores each finished entry and adds its size to textSize_, which Text() uses to reserve once;
// Clear resets both together, since they must agree.
constexpr std::string_view ENTRY_SEPARATOR = "\r\n\r\n";
}

std::string TrafficLogEntry(const LogTime& time, std::string_view text) {
    const std::string stamp = FormatLogTime(time);
    std::string entry;
    // The 3 counts "[" and "] ".
    entry.reserve(stamp.size() + text.size() + 3 + ENTRY_SEPARATOR.size());
    entry.append("[").append(stamp).append("] ").append(text).append(ENTRY_SEPARATOR);
    return entry;
}

void CTrafficLog::AddEntry(const LogTime& time, std::string_view packetText) {
    if (packetText.empty()) return;
    std::string entry = TrafficLogEntry(time, packetText);
    textSize_ += entry.size();
    entries_.push_back(std::move(entry));
}

void CTrafficLog::Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    textSize_ = 0;
}

std::string CTrafficLog::Text() const {
    std::string text;
    text.reserve(textSize_);
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) text.append(*entry);
    return text;
}

std::string_view CTrafficLog::Entry(size_t newestFirstIndex) const {
    if (newestFirstIndex >= entries_.size()) return {};
    // With three entries, index 0 gives slot 3 - 1 - 0 = 2, the last one added; the check above
    // keeps the subtraction from wrapping.
    return entries_[entries_.size() - 1 - newestFirstIndex];
}

}  // namespace jrv
