#include "server/server_log.h"

#include <cstdio>
#include <ctime>

namespace jrv {

CServerLog::CServerLog(ServerClock clock) : clock_(std::move(clock)) {}

void CServerLog::AddLogEntry(std::string_view text) {
    const std::time_t now = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]", local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry;
    entry.reserve(text.size() + 12);
    entry.append(stamp).append(text).append("\r\n");
    ++revision_;
    if (listener_) listener_(entry);
    if (keep_) entries_.push_back(std::move(entry));
}

void CServerLog::ClearLog() {
    entries_.clear();
    ++revision_;
}

std::string CServerLog::Text() const {
    size_t size = 0;
    for (const auto& entry : entries_) size += entry.size();
    std::string text;
    text.reserve(size);
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) text += *entry;
    return text;
}

}  // namespace jrv
