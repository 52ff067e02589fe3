// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "serve/command_lines.h"

namespace jrv {

bool CommandLineReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        if (!skipping_ && pending_.size() + part.size() > MAX_COMMAND_LINE) {
            skipping_ = true;
            pending_.clear();
            onTooLong_();
        }
        if (!skipping_) pending_.append(part);
        if (end == std::string_view::npos) return true;
        bytes.remove_prefix(end + 1);
        const bool skipped = skipping_;
        skipping_ = false;
        if (skipped) continue;
        const std::string line = std::move(pending_);
        pending_.clear();
        if (!onLine_(line)) return false;
    }
    return true;
}

void CommandLineReader::Reset() {
    pending_.clear();
    skipping_ = false;
}

}  // namespace jrv
