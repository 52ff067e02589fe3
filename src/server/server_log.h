// CServerLog: the server's log. Entries are kept oldest first, so adding one
// costs the same whatever the log's size; Text() is the shown form, newest
// entry first, each entry "[hh:mm:ss]" + text + "\r\n" in local time.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "server/server_clock.h"

namespace jrv {

class CServerLog {
public:
    using EntryListener = std::function<void(std::string_view entry)>;

    explicit CServerLog(ServerClock clock = SystemNow);

    void AddLogEntry(std::string_view text);
    void ClearLog();

    std::string Text() const;
    size_t EntryCount() const { return entries_.size(); }
    // 0 is the newest entry, as shown at the top.
    const std::string& Entry(size_t index) const { return entries_[entries_.size() - 1 - index]; }
    // Grows with every entry and every clearing, so a page can tell it changed.
    uint64_t Revision() const { return revision_; }

    // Called with every new entry as it is made (the headless server prints it).
    void SetEntryListener(EntryListener listener) { listener_ = std::move(listener); }
    // Off: entries go only to the listener and are not kept (a server without a
    // window would otherwise grow without bound).
    void SetKeepEntries(bool keep) { keep_ = keep; }

private:
    ServerClock clock_;
    std::deque<std::string> entries_;
    EntryListener listener_;
    bool keep_ = true;
    uint64_t revision_ = 0;
};

}  // namespace jrv
