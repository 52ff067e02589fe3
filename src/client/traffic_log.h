// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One of the debugger's two traffic logs: time-stamped packet texts, newest first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/log_time.h"

namespace jrv {

// Entries are kept one by one and the text is rendered on demand, so adding an
// entry costs the same however long the log already is. Not synchronised: the
// owner touches it from one thread (the page's UI thread).
// "[" time "] " text "\r\n\r\n": one entry as the logs show it.
std::string TrafficLogEntry(const LogTime& time, std::string_view text);

class CTrafficLog {
public:
    // Puts "[" time "] " packetText "\r\n\r\n" in front of the log; an empty
    // packet text adds nothing.
    void AddEntry(const LogTime& time, std::string_view packetText);
    void Clear();

    // The whole log, newest entry first.
    std::string Text() const;

    // For views that show entries without the whole text: the count, and one
    // entry's text (as it stands in Text()) with 0 the newest.
    size_t EntryCount() const { return entries_.size(); }
    std::string_view Entry(size_t newestFirstIndex) const;
    // Bytes of Text(), without rendering it.
    size_t TextSize() const { return textSize_; }

private:
    std::vector<std::string> entries_;  // oldest first, each in its final form
    size_t textSize_ = 0;
};

}  // namespace jrv
