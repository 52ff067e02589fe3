// CServerLog: the server's log. Entries are kept oldest first, so adding one
// costs the same whatever the log's size; Text() is the shown form, newest
// entry first, each entry "[hh:mm:ss]" + text + "\r\n" in local time.
//
// Entries come one at a time (AddLogEntry) or as the batch of one turn of a
// network thread (AddEntries); any thread may add. A batch listener (the
// headless server's writer) takes each batch whole and says when it is
// written; without one, each entry goes to the entry listener and the batch
// counts as written at once. A facts listener (the window's) takes each batch
// with what every entry names (ServerLogFacts), made only while one is set.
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
#include "server/socket_types.h"

namespace jrv {

class CServerLog {
public:
    using EntryListener = std::function<void(std::string_view entry)>;
    using BatchListener = std::function<void(std::vector<std::string>&& entries, TurnRelease written)>;
    // facts[i] is what entries[i] names.
    using FactsListener = std::function<void(std::vector<std::string>&& entries, std::vector<ServerLogFacts>&& facts,
                                             TurnRelease written)>;

    explicit CServerLog(ServerClock clock = SystemNow);
    CServerLog& operator=(CServerLog&& other) noexcept;

    // The entry for text, stamped now: "[hh:mm:ss]" + text + "\r\n".
    std::string MakeEntry(std::string_view text) const;
    // An entry made elsewhere with STAMP_SIZE bytes of room in front gets its stamp now.
    static constexpr size_t STAMP_SIZE = 10;
    void StampEntry(std::string& entry) const;

    void AddLogEntry(std::string_view text, ServerLogFacts facts = {});
    // One entry made already (MakeEntry, or stamped with StampEntry).
    void AddEntry(std::string entry, ServerLogFacts facts = {});
    // Entries made with MakeEntry, in their order; written is called once
    // they are written (or given up for lost); it may be empty. facts is
    // empty or one per entry.
    void AddEntries(std::vector<std::string>&& entries, TurnRelease written);
    void AddEntries(std::vector<std::string>&& entries, std::vector<ServerLogFacts>&& facts, TurnRelease written);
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
    // Off: entries go only to the listener and are not kept (a server without a
    // window would otherwise grow without bound).
    void SetKeepEntries(bool keep);

private:
    ServerClock clock_;
    mutable std::mutex lock_;
    std::deque<std::string> entries_;
    EntryListener listener_;
    std::shared_ptr<const BatchListener> batchListener_;  // called outside the lock
    std::shared_ptr<const FactsListener> factsListener_;  // likewise
    std::atomic<bool> wantsFacts_ = false;
    bool keep_ = true;
    uint64_t revision_ = 0;
};

}  // namespace jrv
