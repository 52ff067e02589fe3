// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a log's filter lets through, and the keys of each kept entry it reads
// (type, device ID, and a packed copy of a short text) held in arrays of their
// own: a keystroke in a filter scans those in memory order rather than every
// entry, and only the entries still shown when the new filter is narrower.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/wire_text.h"
#include "ui/log_entry.h"
#include "ui/text_chunks.h"

namespace jrv {

struct LogFilter {
    std::string deviceId{};                 // held in the entry's device ID; empty: any
    int messageType = NO_MESSAGE_TYPE;      // the packet's type; NO_MESSAGE_TYPE: any
    std::vector<std::string> words{};       // each held in the entry's text or its packet's listing, letter case as typed
    bool operator==(const LogFilter&) const = default;
};

// True when whatever `narrower` lets through, `wider` lets through too.
bool NarrowsFilter(const LogFilter& narrower, const LogFilter& wider);

// The filter keys of a log's kept entries, each entry known by its sequence
// number (1 more for each entry taken, so it stays while older ones go).
class CLogFilterKeys {
public:
    // A long text is read where it is: the entry must stay there until dropped.
    void Append(const LogEntry& entry);
    void DropOldest(size_t count);
    // Forgets every entry; the next one appended keeps counting.
    void Clear();
    // The encoding a packet's listing is read in when a word is not in its text.
    void SetWireEncoding(WireEncoding encoding) { encoding_ = encoding; }

    size_t Count() const { return texts_.size() - front_; }
    uint64_t FirstSeq() const { return firstSeq_; }
    uint64_t EndSeq() const { return firstSeq_ + Count(); }
    bool Passes(const LogFilter& filter, uint64_t seq) const;
    // Asks the processor for the start of the entry's text, which a scan reads soon.
    void Prefetch(uint64_t seq) const { __builtin_prefetch(texts_[front_ + static_cast<size_t>(seq - firstSeq_)].data()); }

private:
    std::vector<int16_t> types_;
    std::vector<size_t> deviceEnds_;  // where entry k's device ID ends in devices_
    std::string devices_;
    CTextChunks textCopies_;
    std::vector<std::string_view> texts_;  // into textCopies_ or the entry
    std::vector<SharedBytes> packets_;     // shared with the entry; the listing is made only when a word needs it
    std::vector<bool> fromDevice_;
    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    size_t front_ = 0;  // entries before this one are dropped; their room is given back in bulk
    uint64_t firstSeq_ = 0;
};

// The sequence numbers that pass, in order, of the kept entries `candidates`
// (ascending) or of those from `fromSeq` on; a long scan is shared among threads.
std::vector<uint64_t> MatchEntries(const CLogFilterKeys& keys, const LogFilter& filter,
                                   std::span<const uint64_t> candidates);
std::vector<uint64_t> MatchEntriesFrom(const CLogFilterKeys& keys, const LogFilter& filter, uint64_t fromSeq);

}  // namespace jrv
