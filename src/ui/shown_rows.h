// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The rows of the entries a log's filter lets through, newest first, read
// from the index of every kept entry: showing another set of entries builds
// two running sums over them, it wraps and copies no rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/text_rows.h"

namespace jrv {

class CShownRows final : public CRowSource {
public:
    // `all` indexes every kept entry; entries are known by sequence numbers,
    // `firstSeq` being that of all's entry 0.
    explicit CShownRows(CEntryRows& all);

    // Shows these entries (sequence numbers, ascending) instead.
    void Show(std::vector<uint64_t> seqs, uint64_t firstSeq);
    // Shows one more entry, newer than every shown one, which `all` already indexes.
    CEntryRows::Added Append(uint64_t seq);
    // The log dropped its entries before `firstSeq`; gives how many of them were shown.
    size_t DropBefore(uint64_t firstSeq);
    void Clear(uint64_t firstSeq);

    size_t EntryCount() const { return seqs_.size() - front_; }
    // Oldest first.
    std::span<const uint64_t> Seqs() const { return std::span(seqs_).subspan(front_); }
    // The shown entry that holds the text's offset; EntryCount() if none does.
    size_t EntryAtOffset(int64_t offset) const;

    int RowCount() const override { return static_cast<int>(cumulativeRows_.back() - cumulativeRows_[front_]); }
    int64_t RowStart(int row) const override;
    std::string_view RowBytes(int row) const override;
    int64_t TextSize() const override { return cumulativeBytes_.back() - cumulativeBytes_[front_]; }
    // Wraps every kept entry anew (the rows shown are theirs), then counts again.
    void Rewrap(int columns) override;

private:
    size_t EntryOf(size_t physical) const { return static_cast<size_t>(seqs_[physical] - firstSeq_); }
    void Recount();

    CEntryRows& all_;
    uint64_t firstSeq_ = 0;
    std::vector<uint64_t> seqs_;               // oldest first
    std::vector<size_t> cumulativeRows_{0};    // rows of the shown entries before shown entry k
    std::vector<int64_t> cumulativeBytes_{0};  // bytes of the shown entries before shown entry k
    size_t front_ = 0;                         // entries before this one are dropped
};

}  // namespace jrv
