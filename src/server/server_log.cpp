#include "server/server_log.h"

#include <cstdio>
#include <ctime>

namespace jrv {

CServerLog::CServerLog(ServerClock clock) : clock_(std::move(clock)) {}

CServerLog& CServerLog::operator=(CServerLog&& other) noexcept {
    if (this == &other) return *this;
    std::scoped_lock guard(lock_, other.lock_);
    clock_ = std::move(other.clock_);
    entries_ = std::move(other.entries_);
    listener_ = std::move(other.listener_);
    batchListener_ = std::move(other.batchListener_);
    keep_ = other.keep_;
    revision_ = other.revision_ + 1;
    return *this;
}

std::string CServerLog::MakeEntry(std::string_view text) const {
    const std::time_t now = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]", local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry;
    entry.reserve(text.size() + 12);
    entry.append(stamp).append(text).append("\r\n");
    return entry;
}

// The stamp of MakeEntry, written over the room left for it.
void CServerLog::StampEntry(std::string& entry) const {
    const std::string stamped = MakeEntry({});
    entry.replace(0, STAMP_SIZE, stamped, 0, STAMP_SIZE);
}

void CServerLog::AddLogEntry(std::string_view text) {
    std::vector<std::string> one;
    one.push_back(MakeEntry(text));
    AddEntries(std::move(one), {});
}

void CServerLog::AddEntries(std::vector<std::string>&& entries, TurnRelease written) {
    std::unique_lock guard(lock_);
    revision_ += entries.size();
    if (keep_) {
        for (const auto& entry : entries) entries_.push_back(entry);
    }
    if (batchListener_) {
        // Under the lock, so batches reach the writer in the order they came.
        batchListener_(std::move(entries), std::move(written));
        return;
    }
    if (listener_) {
        for (const auto& entry : entries) listener_(entry);
    }
    guard.unlock();
    if (written) written();
}

void CServerLog::ClearLog() {
    std::lock_guard guard(lock_);
    entries_.clear();
    ++revision_;
}

std::string CServerLog::Text() const {
    std::lock_guard guard(lock_);
    size_t size = 0;
    for (const auto& entry : entries_) size += entry.size();
    std::string text;
    text.reserve(size);
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) text += *entry;
    return text;
}

size_t CServerLog::EntryCount() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

uint64_t CServerLog::Revision() const {
    std::lock_guard guard(lock_);
    return revision_;
}

void CServerLog::SetEntryListener(EntryListener listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

void CServerLog::SetBatchListener(BatchListener listener) {
    std::lock_guard guard(lock_);
    batchListener_ = std::move(listener);
}

void CServerLog::SetKeepEntries(bool keep) {
    std::lock_guard guard(lock_);
    keep_ = keep;
}

}  // namespace jrv
