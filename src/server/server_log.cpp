// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/server_log.h"

#include <algorithm>
#include <cstring>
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
    factsListener_ = std::move(other.factsListener_);
    wantsFacts_ = other.wantsFacts_.load();
    takesBodies_ = other.takesBodies_.load();
    keep_ = other.keep_;
    revision_ = other.revision_ + 1;
    return *this;
}

namespace {

// A large entry goes into the log in a batch of its own.
bool IsLarge(const ServerEntry& entry) { return entry.body != nullptr || entry.text.size() >= LARGE_ENTRY; }

// The stamp of the last second this thread stamped: entries come by the
// thousand per second, the local time of one second is worked out once.
struct StampCache {
    std::time_t second = -1;
    char text[STAMP_SIZE] = {};
};
// One per thread, so stamping needs no lock. The text StampOf returns is overwritten by the same
// thread's later stamps and must be copied out at once.
thread_local StampCache stampCache;

// The calling thread's cache. Not inlined, so its address is worked out once
// per stamp: inline, the compiler looks the thread-local up again for each
// use, and in the subcommands' module each look-up is a call.
[[gnu::noinline]] StampCache& ThreadStampCache() { return stampCache; }

// Keeps the leading zero: 7 gives "07", 42 gives "42".
void PutTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// "[hh:mm:ss]" of that second, in local time: STAMP_SIZE characters, not terminated.
[[gnu::noinline]] void Restamp(StampCache& cache, std::time_t second) {
    std::tm local{};
    localtime_r(&second, &local);
    cache.text[0] = '[';
    PutTwoDigits(cache.text + 1, local.tm_hour);
    cache.text[3] = ':';
    PutTwoDigits(cache.text + 4, local.tm_min);
    cache.text[6] = ':';
    PutTwoDigits(cache.text + 7, local.tm_sec);
    cache.text[9] = ']';
    cache.second = second;
}

}  // namespace

// The stamp written over the room left for it: a plain copy, as the room is there.
void CServerLog::Stamp(std::string& entry) const {
    if (entry.size() < STAMP_SIZE) entry.insert(0, STAMP_SIZE - entry.size(), ' ');  // made without its room
    const std::time_t now = std::chrono::system_clock::to_time_t(clock_());
    StampCache& cache = ThreadStampCache();
    if (cache.second != now) [[unlikely]] Restamp(cache, now);
    std::memcpy(entry.data(), cache.text, STAMP_SIZE);
}

std::string CServerLog::Stamped(std::string entry) const {
    Stamp(entry);
    return entry;
}

void CServerLog::Keep(LogTurn& turn, ServerEntry entry, ServerLogFacts facts) const {
    Stamp(entry.text);
    turn.large = turn.large || IsLarge(entry);
    turn.entries.push_back(std::move(entry));
    if (!WantsFacts()) return;
    turn.facts.resize(turn.entries.size() - 1);  // the entries kept before the log wanted facts name nothing
    turn.facts.push_back(std::move(facts));
}

// In order, each large entry alone; the turn is released with its last batch.
void CServerLog::AddTurn(LogTurn&& turn, TurnRelease written) {
    if (!turn.large) {
        AddBatch(std::move(turn.entries), std::move(turn.facts), std::move(written));
        return;
    }
    std::vector<ServerEntry> batch;
    std::vector<ServerLogFacts> batchFacts;
    auto add = [&](TurnRelease release) {
        AddBatch(std::move(batch), std::move(batchFacts), std::move(release));
        batch.clear();
        batchFacts.clear();
    };
    std::vector<ServerEntry>& entries = turn.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool large = IsLarge(entries[i]);
        if (large && !batch.empty()) add({});
        batch.push_back(std::move(entries[i]));
        if (i < turn.facts.size()) batchFacts.push_back(std::move(turn.facts[i]));
        const bool last = i + 1 == entries.size();
        if (large || last) add(last ? std::move(written) : TurnRelease{});
    }
}

void CServerLog::AddBatch(std::vector<ServerEntry>&& entries, std::vector<ServerLogFacts>&& facts,
                          TurnRelease written) {
    std::shared_ptr<const BatchListener> batchListener;
    std::shared_ptr<const FactsListener> factsListener;
    if (!TakesBodies()) {
        for (auto& entry : entries) {
            if (entry.body != nullptr) entry = WholeText(std::move(entry));  // made while the log took bodies
        }
    }
    {
        std::lock_guard guard(lock_);
        revision_ += entries.size();
        if (keep_) {
            for (const auto& entry : entries) entries_.push_back(entry.text);
        }
        batchListener = batchListener_;
        factsListener = factsListener_;
        if (!batchListener && !factsListener && listener_) {
            for (const auto& entry : entries) listener_(entry.text);
        }
    }
    // Outside the lock: the network threads do not queue behind each other's
    // batches; each thread's batches still reach the listener in its order.
    if (factsListener) {
        std::vector<std::string> texts;
        texts.reserve(entries.size());
        for (auto& entry : entries) texts.push_back(std::move(entry.text));
        facts.resize(texts.size());  // entries made before the listener came name nothing
        (*factsListener)(std::move(texts), std::move(facts), std::move(written));
        return;
    }
    if (batchListener) {
        (*batchListener)(std::move(entries), std::move(written));
        return;
    }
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

void CServerLog::UpdateTakesBodies() {
    takesBodies_ = batchListener_ != nullptr && factsListener_ == nullptr && !keep_;
}

void CServerLog::SetEntryListener(EntryListener listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

void CServerLog::SetBatchListener(BatchListener listener) {
    std::lock_guard guard(lock_);
    batchListener_ = listener ? std::make_shared<const BatchListener>(std::move(listener)) : nullptr;
    UpdateTakesBodies();
}

void CServerLog::SetFactsListener(FactsListener listener) {
    std::lock_guard guard(lock_);
    factsListener_ = listener ? std::make_shared<const FactsListener>(std::move(listener)) : nullptr;
    wantsFacts_ = factsListener_ != nullptr;
    UpdateTakesBodies();
}

void CServerLog::SetKeepEntries(bool keep) {
    std::lock_guard guard(lock_);
    keep_ = keep;
    UpdateTakesBodies();
}

}  // namespace jrv
