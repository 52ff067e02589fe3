// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CServerLog: the server's log. Entries are kept oldest first, so adding one
// costs the same whatever the log's size; Text() is the shown form, newest
// entry first, each entry "[hh:mm:ss]" + text + "\r\n" in local time.
//
// One way in: an entry made with room for its stamp (server_entry.h) is kept
// in a turn (Keep, which stamps it), and the turn goes into the log whole
// (AddTurn): a network thread's turn before its answers go out, any other
// thread's entry as a turn of its own (AddAlone). A batch listener (the
// headless server's writer) takes each batch whole and says when it is
// written; without one, each entry goes to the entry listener and the batch
// counts as written at once. A facts listener (the window's) takes each batch
// with what every entry names (ServerLogFacts), made only while one is set.
// Only a batch listener takes entries with a body (server_entry.h) as they
// are: the log makes every other output's text whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/log_facts.h"
#include "server/server_clock.h"
#include "server/server_entry.h"
#include "server/socket_types.h"

namespace jrv {

// An entry this large or larger goes into the log in a batch of its own, so no
// batch copies it into a larger one.
constexpr size_t LARGE_ENTRY = size_t{64} << 10;

// The entries of one turn, in order, on their way into the log together.
struct LogTurn {
    std::vector<ServerEntry> entries;
    std::vector<ServerLogFacts> facts;  // facts[i] names entries[i]; empty while the log wants none
    bool large = false;                 // a LARGE_ENTRY one is among the entries
};

class CServerLog {
public:
    using EntryListener = std::function<void(std::string_view entry)>;
    using BatchListener = std::function<void(std::vector<ServerEntry>&& entries, TurnRelease written)>;
    // facts[i] is what entries[i] names.
    using FactsListener = std::function<void(std::vector<std::string>&& entries, std::vector<ServerLogFacts>&& facts,
                                             TurnRelease written)>;

    explicit CServerLog(ServerClock clock = SystemNow);
    CServerLog& operator=(CServerLog&& other) noexcept;

    // The entry (made with room for its stamp) stamped now, at the end of the
    // turn; its facts are kept only while the log wants them.
    void Keep(LogTurn& turn, ServerEntry entry, ServerLogFacts facts = {}) const;
    // The turn's entries into the log, in order; written is called once they
    // are written (or given up for lost); it may be empty.
    void AddTurn(LogTurn&& turn, TurnRelease written);
    // The entry stamped now, for an output of its own (the writer's).
    std::string Stamped(std::string entry) const;
    void ClearLog();

    std::string Text() const;
    size_t EntryCount() const;
    // 0 is the newest entry, as shown at the top. For the thread that adds.
    const std::string& Entry(size_t index) const { return entries_[entries_.size() - 1 - index]; }
    // Grows with every entry and every clearing, so a page can tell it changed.
    uint64_t Revision() const;

    // Called with every new entry as it is made (the headless server prints it).
    void SetEntryListener(EntryListener listener);
    void SetBatchListener(BatchListener listener);
    // Takes the batches instead of the batch listener.
    void SetFactsListener(FactsListener listener);
    // Whether entries should come with their facts: a facts listener is set.
    bool WantsFacts() const { return wantsFacts_.load(std::memory_order_relaxed); }
    // Whether an entry's body goes out as it is: only a batch listener takes
    // the entries, and none is kept. Elsewhere a body is made whole here.
    bool TakesBodies() const { return takesBodies_.load(std::memory_order_relaxed); }
    // Off: entries go only to the listener and are not kept (a server without a
    // window would otherwise grow without bound).
    void SetKeepEntries(bool keep);

private:
    void Stamp(std::string& entry) const;
    // Under the lock, whenever a listener or the keeping changes.
    void UpdateTakesBodies();
    // One batch to the listeners; facts is empty or one per entry.
    void AddBatch(std::vector<ServerEntry>&& entries, std::vector<ServerLogFacts>&& facts, TurnRelease written);

    ServerClock clock_;
    mutable std::mutex lock_;
    std::deque<std::string> entries_;
    EntryListener listener_;
    std::shared_ptr<const BatchListener> batchListener_;  // called outside the lock
    std::shared_ptr<const FactsListener> factsListener_;  // likewise
    std::atomic<bool> wantsFacts_ = false;
    std::atomic<bool> takesBodies_ = false;
    bool keep_ = true;
    uint64_t revision_ = 0;
};

// An entry off the network threads' turns: a turn of its own, into the log now.
inline void AddAlone(CServerLog& log, ServerEntry entry, ServerLogFacts facts = {}) {
    LogTurn turn;
    log.Keep(turn, std::move(entry), std::move(facts));
    log.AddTurn(std::move(turn), {});
}

}  // namespace jrv
