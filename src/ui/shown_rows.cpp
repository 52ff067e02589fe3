// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/shown_rows.h"

#include <algorithm>

namespace jrv {

CShownRows::CShownRows(CEntryRows& all) : all_(all) {}

void CShownRows::Show(std::vector<uint64_t> seqs, uint64_t firstSeq) {
    seqs_ = std::move(seqs);
    front_ = 0;
    firstSeq_ = firstSeq;
    Recount();
}

// The number must be above those already held, since DropBefore searches seqs_ by halves, and its
// entry must already be in all_.
CEntryRows::Added CShownRows::Append(uint64_t seq) {
    seqs_.push_back(seq);
    const size_t entry = EntryOf(seqs_.size() - 1);
    const CEntryRows::Added added{static_cast<int>(all_.RowsOf(entry)), all_.LengthOf(entry)};
    cumulativeRows_.push_back(cumulativeRows_.back() + static_cast<size_t>(added.rows));
    cumulativeBytes_.push_back(cumulativeBytes_.back() + added.bytes);
    return added;
}

size_t CShownRows::DropBefore(uint64_t firstSeq) {
    const auto end = std::lower_bound(seqs_.begin() + static_cast<std::ptrdiff_t>(front_), seqs_.end(), firstSeq);
    const size_t dropped = static_cast<size_t>(end - seqs_.begin()) - front_;
    front_ += dropped;
    firstSeq_ = firstSeq;
    // The running sums need no new base: only their differences are read.
    if (front_ * 2 >= seqs_.size() || front_ >= 4096) {
        // Erasing moves everything that remains, so it waits for half the list or 4096 entries.
        // With 10 entries, dropping 3 only moves front_; dropping 2 more erases 5. Equal counts
        // leave the sums one longer than seqs_.
        const auto gone = static_cast<std::ptrdiff_t>(front_);
        seqs_.erase(seqs_.begin(), seqs_.begin() + gone);
        cumulativeRows_.erase(cumulativeRows_.begin(), cumulativeRows_.begin() + gone);
        cumulativeBytes_.erase(cumulativeBytes_.begin(), cumulativeBytes_.begin() + gone);
        front_ = 0;
    }
    return dropped;
}

void CShownRows::Clear(uint64_t firstSeq) { Show({}, firstSeq); }

size_t CShownRows::EntryAtOffset(int64_t offset) const {
    if (offset < 0 || offset >= TextSize()) return EntryCount();
    // Newest first: the entry whose bytes, counted up from the oldest, pass the offset counted down from the top.
    const int64_t fromBottom = cumulativeBytes_.back() - offset;
    // With entries of 10, 20 and 30 bytes the sums are 0, 10, 30, 60. Offset 29 gives 31 from the
    // bottom and finds 60, the newest entry; offset 30 gives 30 and finds the middle one.
    const auto after = std::lower_bound(cumulativeBytes_.begin() + static_cast<std::ptrdiff_t>(front_) + 1,
                                        cumulativeBytes_.end(), fromBottom);
    // The result counts from the oldest entry still shown, whereas the other methods index seqs_
    // with the dropped ones included.
    return static_cast<size_t>(after - cumulativeBytes_.begin()) - 1 - front_;
}

int64_t CShownRows::RowStart(int row) const {
    const EntryPlace place = LocateNewestFirst(cumulativeRows_, front_, row);
    // The bytes of all newer entries, which stand above this one.
    const int64_t entryStart = cumulativeBytes_.back() - cumulativeBytes_[place.entry + 1];
    return entryStart + all_.RowOffsetIn(EntryOf(place.entry), static_cast<size_t>(place.row));
}

std::string_view CShownRows::RowBytes(int row) const {
    const EntryPlace place = LocateNewestFirst(cumulativeRows_, front_, row);
    const size_t entry = EntryOf(place.entry);
    const auto inEntry = static_cast<size_t>(place.row);
    const int64_t start = all_.RowOffsetIn(entry, inEntry);
    // An entry's last row has no next row to end at, so it runs to the entry's length.
    const int64_t end = inEntry + 1 < all_.RowsOf(entry) ? all_.RowOffsetIn(entry, inEntry + 1) : all_.LengthOf(entry);
    return all_.TextOf(entry).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void CShownRows::Rewrap(int columns) {
    if (all_.Columns() != columns) all_.Rewrap(columns);
    // Done even when the width already matches, because all_ is shared and may have been rewrapped
    // elsewhere since these sums were made.
    Recount();
}

void CShownRows::Recount() {
    // Dropped entries go first, so the sums can start again from 0 with front_ at 0.
    seqs_.erase(seqs_.begin(), seqs_.begin() + static_cast<std::ptrdiff_t>(front_));
    front_ = 0;
    cumulativeRows_.assign(1, 0);
    cumulativeBytes_.assign(1, 0);
    cumulativeRows_.reserve(seqs_.size() + 1);
    cumulativeBytes_.reserve(seqs_.size() + 1);
    for (size_t k = 0; k < seqs_.size(); ++k) {
        const size_t entry = EntryOf(k);
        cumulativeRows_.push_back(cumulativeRows_.back() + all_.RowsOf(entry));
        cumulativeBytes_.push_back(cumulativeBytes_.back() + all_.LengthOf(entry));
    }
}

}  // namespace jrv
