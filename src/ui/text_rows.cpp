// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/text_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ui/scan_parts.h"

namespace jrv {
namespace {

// From this many entries a rewrap is shared with the scan's helper threads, in parts of this many.
constexpr size_t PARALLEL_REWRAP_ENTRIES = 16384;
constexpr size_t REWRAP_PART = 4096;
// A long replacement goes into a grown text in pieces of this size.
constexpr size_t COPY_PIECE = size_t{1} << 20;

// Length of the line end that closes [begin, end) ("\n" or "\r\n"), 0 if none.
size_t LineEndLength(std::string_view line) {
    // A "\r" counts only in front of "\n": "ab\r\n" gives 2, "ab\n" gives 1 and "ab\r" gives 0.
    if (line.empty() || line.back() != '\n') return 0;
    return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
}

// The rows of one line (its line end included in the last row), each start
// given to `row` while it asks for more; false when it stopped. A row's place
// depends only on where the row before it starts and on the text after that,
// so a walk may begin at any row's start as at a line's.
template <typename Row>
bool WalkLineRows(std::string_view line, int columns, Row&& row) {
    const size_t contentEnd = line.size() - LineEndLength(line);
    size_t pos = 0;
    for (;;) {
        if (!row(pos)) return false;
        // No UTF-8 sequence is wider in columns than in bytes (only a tab is),
        // so a short enough rest without tabs fits without walking it.
        const size_t rest = contentEnd - pos;
        if (rest <= static_cast<size_t>(columns) && std::memchr(line.data() + pos, '\t', rest) == nullptr) return true;
        size_t i = pos;
        size_t afterBlank = 0;
        int used = 0;
        while (i < contentEnd) {
            const auto lead = static_cast<unsigned char>(line[i]);
            const int width = ColumnsOf(lead);
            if (used + width > columns && i > pos) break;
            used += width;
            i += SequenceLength(lead);
            if (lead == ' ') afterBlank = i;
        }
        if (i >= contentEnd) return true;
        pos = afterBlank > pos ? afterBlank : i;
    }
}

// The rows of `text` from `from` (a row start) on, as WalkLineRows gives them.
template <typename Row>
void WalkRows(std::string_view text, size_t from, int columns, Row&& row) {
    size_t lineStart = from;
    while (lineStart < text.size()) {
        const void* found = std::memchr(text.data() + lineStart, '\n', text.size() - lineStart);
        const size_t lineEnd =
            found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) + 1 : text.size();
        const bool more = WalkLineRows(text.substr(lineStart, lineEnd - lineStart), columns,
                                       [&](size_t pos) { return row(lineStart + pos); });
        if (!more) return;
        lineStart = lineEnd;
    }
}

}  // namespace

size_t RowsBound(size_t bytes, int columns) {
    // Plain text fills its rows nearly to the width; an eighth more covers the
    // breaks at blanks. Room asked for and not filled is never touched.
    const size_t rows = bytes / static_cast<size_t>(std::max(columns, MIN_WRAP_COLUMNS)) + 16;
    return rows + rows / 8;
}

void ReplaceBytes(std::string& text, size_t at, size_t count, std::string_view with, const CopiedBytes& copied) {
    const size_t size = text.size() - count + with.size();
    if (size <= text.capacity()) {
        text.replace(at, count, with);
        if (copied) copied(with.size());
        return;
    }
    // The string's own growth would double a long text for one more character:
    // it grows by an eighth instead, built anew so the room asked for is exact.
    std::string grown;
    grown.reserve(size + size / 8);
    grown.append(text, 0, at);
    for (size_t done = 0; done < with.size();) {
        const size_t piece = std::min(COPY_PIECE, with.size() - done);
        grown.append(with.substr(done, piece));
        done += piece;
        if (copied) copied(done);
    }
    grown.append(text, at + count);
    text = std::move(grown);
}

void CRowStarts::clear() {
    offsets_.clear();
    bases_.clear();
}

void CRowStarts::reserve(size_t rows) {
    offsets_.reserve(rows);
    bases_.reserve(rows / BLOCK + 1);
}

void CRowStarts::push_back(int64_t start) {
    if (offsets_.size() % BLOCK == 0) bases_.push_back(start);
    offsets_.push_back(static_cast<uint32_t>(start - bases_.back()));
}

void CRowStarts::Truncate(size_t row) {
    offsets_.resize(std::min(row, offsets_.size()));
    bases_.resize((offsets_.size() + BLOCK - 1) / BLOCK);
}

size_t CRowStarts::LowerBound(size_t row, int64_t start) const {
    size_t low = row;
    size_t high = size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if ((*this)[middle] < start)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CRowStarts::Splice(size_t first, size_t last, std::span<const int64_t> rows, int64_t delta) {
    // The offsets make room in place; then every row from `first` on is
    // written again against its (new) block's start, the rows after the
    // spliced ones read through the old blocks' starts.
    const std::vector<int64_t> oldBases = bases_;
    const size_t replaced = last - first;
    if (rows.size() < replaced)
        offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(first + rows.size()),
                       offsets_.begin() + static_cast<std::ptrdiff_t>(last));
    else
        offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(last), rows.size() - replaced, 0);
    bases_.resize((offsets_.size() + BLOCK - 1) / BLOCK);
    const size_t movedFrom = first + rows.size();
    for (size_t row = first; row < offsets_.size(); ++row) {
        const int64_t start = row < movedFrom ? rows[row - first]
                                              : oldBases[(row - movedFrom + last) / BLOCK] + offsets_[row] + delta;
        if (row % BLOCK == 0) bases_[row / BLOCK] = start;
        offsets_[row] = static_cast<uint32_t>(start - bases_[row / BLOCK]);
    }
}

namespace {

template <typename Starts>
void AppendRowStartsTo(std::string_view text, int columns, int64_t base, bool finalEmptyRow, Starts& starts) {
    columns = std::max(columns, MIN_WRAP_COLUMNS);
    WalkRows(text, 0, columns, [&](size_t pos) {
        starts.push_back(base + static_cast<int64_t>(pos));
        return true;
    });
    if (finalEmptyRow && (text.empty() || text.back() == '\n')) starts.push_back(base + static_cast<int64_t>(text.size()));
}

}  // namespace

void AppendRowStarts(std::string_view text, int columns, int64_t base, bool finalEmptyRow,
                     std::vector<int64_t>& starts) {
    AppendRowStartsTo(text, columns, base, finalEmptyRow, starts);
}

void AppendRowStarts(std::string_view text, int columns, int64_t base, bool finalEmptyRow, CRowStarts& starts) {
    AppendRowStartsTo(text, columns, base, finalEmptyRow, starts);
}

void AppendRenderedRowStarts(int64_t size, int columns, const RenderText& render,
                             const std::function<void(int64_t start)>& row) {
    columns = std::max(columns, MIN_WRAP_COLUMNS);
    // A row's place depends only on where the row before it starts and on the
    // bytes of that row and one character more, so the text is wrapped a
    // window at a time; rows that start so near a window's end that the row
    // before them may reach past it are wrapped again in the next window.
    const int64_t reach = 4 * (static_cast<int64_t>(columns) + 2);
    const int64_t window = std::max<int64_t>(int64_t{1} << 16, 4 * reach);
    std::string text;
    std::vector<int64_t> rows;
    int64_t from = 0;
    while (from < size) {
        const int64_t to = std::min(size, from + window);
        text.clear();
        render(from, to, text);
        rows.clear();
        AppendRowStarts(text, columns, from, false, rows);
        if (to == size) {
            for (const int64_t start : rows) row(start);
            return;
        }
        size_t sure = 1;  // rows[0] is `from`, known before
        while (sure < rows.size() && rows[sure - 1] + reach <= to) ++sure;
        // rows[sure - 1] is sure as well: the row before it ends in this window.
        for (size_t known = 0; known + 1 < sure; ++known) row(rows[known]);
        from = rows[sure - 1];
    }
}

std::string_view RowContent(std::string_view rowBytes) {
    return rowBytes.substr(0, rowBytes.size() - LineEndLength(rowBytes));
}

// Offsets past the end give the last row. A source without rows gives 0, which is then no valid
// row, so callers look at RowCount() first.
int CRowSource::RowAt(int64_t offset) const {
    int low = 0;
    int high = RowCount() - 1;
    if (high < 0) return 0;
    while (low < high) {  // the last row whose start is at or before offset
        // Rounded up, because low = middle must make progress: for low 3 and high 4 rounding down
        // would give 3 again and never end.
        const int middle = low + (high - low + 1) / 2;
        if (RowStart(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Goes row by row instead of taking one slice, since a source's rows need not lie next to each
// other in memory.
std::string CRowSource::TextBetween(int64_t from, int64_t to) const {
    std::string text;
    if (to <= from || RowCount() == 0) return text;
    text.reserve(static_cast<size_t>(to - from));
    for (int row = RowAt(from); row < RowCount(); ++row) {
        const int64_t start = RowStart(row);
        if (start >= to) break;
        const std::string_view bytes = RowBytes(row);
        // A row starting at 10 with 6 bytes gives its bytes 2 to 4 for the range [12, 14); rows
        // wholly inside the range give all their bytes.
        const int64_t first = std::max<int64_t>(from - start, 0);
        const int64_t last = std::min<int64_t>(to - start, static_cast<int64_t>(bytes.size()));
        if (last > first) text.append(bytes.substr(static_cast<size_t>(first), static_cast<size_t>(last - first)));
    }
    return text;
}

// ---------------------------------------------------------------------------

CWrappedText::CWrappedText(bool finalEmptyRow) : finalEmptyRow_(finalEmptyRow) { Rewrap(columns_); }

void CWrappedText::SetText(std::string text) {
    // Swapped, not assigned: a short text moved in would keep the old one's room.
    text_.swap(text);
    std::string().swap(text);
    Rewrap(columns_);
}

std::string_view CWrappedText::RowBytes(int row) const {
    const int64_t start = starts_[row];
    // The last row has no following start and ends with the text.
    const int64_t end = row + 1 < RowCount() ? starts_[row + 1] : TextSize();
    return std::string_view(text_).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void CWrappedText::Rewrap(int columns) {
    columns_ = columns;
    starts_.clear();
    starts_.reserve(RowsBound(text_.size(), columns));
    AppendRowStarts(text_, columns_, 0, finalEmptyRow_, starts_);
}

void CWrappedText::Replace(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied) {
    // The rows are wrapped anew from two rows before the edit (a row's break
    // may move for a character at the start of the row after the next) up to
    // the first row after it that starts where an old row, moved, started:
    // from there on the text and so the rows are as they were.
    const int firstRow = std::max(0, RowAt(from) - 2);
    const int64_t restart = starts_.empty() ? 0 : std::min(starts_[static_cast<size_t>(firstRow)], from);
    ReplaceBytes(text_, static_cast<size_t>(from), static_cast<size_t>(to - from), with, copied);
    const int64_t delta = static_cast<int64_t>(with.size()) - (to - from);
    const int64_t editEnd = from + static_cast<int64_t>(with.size());

    const int columns = std::max(columns_, MIN_WRAP_COLUMNS);
    const size_t first = starts_.empty() ? 0 : static_cast<size_t>(firstRow);
    size_t same = starts_.LowerBound(first, to);
    const bool lastRowsEdited = same == starts_.size() || (same + 1 == starts_.size() && finalEmptyRow_);
    if (lastRowsEdited) {
        // No old row after the edit can be met again (a final empty row never
        // is): the rows go straight in, in room asked for once, so a paste
        // leaves no grown-out copies behind.
        starts_.Truncate(first);
        starts_.reserve(starts_.size() + RowsBound(text_.size() - static_cast<size_t>(restart), columns));
        WalkRows(text_, static_cast<size_t>(restart), columns, [&](size_t pos) {
            starts_.push_back(static_cast<int64_t>(pos));
            return true;
        });
        if (finalEmptyRow_ && (text_.empty() || text_.back() == '\n')) starts_.push_back(static_cast<int64_t>(text_.size()));
        return;
    }
    std::vector<int64_t> edited;
    edited.reserve(RowsBound(static_cast<size_t>(editEnd - restart), columns));
    bool met = false;
    WalkRows(text_, static_cast<size_t>(restart), columns, [&](size_t pos) {
        const auto start = static_cast<int64_t>(pos);
        if (start >= editEnd) {
            while (same < starts_.size() && starts_[same] < start - delta) ++same;
            met = same < starts_.size() && starts_[same] == start - delta;
            if (met) return false;
        }
        edited.push_back(start);
        return true;
    });
    if (!met) {
        same = starts_.size();
        if (finalEmptyRow_ && (text_.empty() || text_.back() == '\n')) edited.push_back(static_cast<int64_t>(text_.size()));
    }
    // The rows after move in place, never copied whole.
    starts_.Splice(first, same, edited, delta);
}

// ---------------------------------------------------------------------------

CEntryRows::CEntryRows(EntryAt entryAt) : entryAt_(std::move(entryAt)) {}

// `count` is the new total of the log, not the number of new entries; a total that is not above
// EntryCount() adds nothing.
CEntryRows::Added CEntryRows::TakeNewEntries(size_t count) {
    Added added;
    const size_t rowsBefore = cumulativeRows_.back();
    const int64_t bytesBefore = cumulativeBytes_.back();
    for (size_t entry = EntryCount(); entry < count; ++entry) IndexEntry(entry);
    added.rows = static_cast<int>(cumulativeRows_.back() - rowsBefore);
    added.bytes = cumulativeBytes_.back() - bytesBefore;
    return added;
}

void CEntryRows::DropOldest(size_t count) {
    front_ += std::min(count, EntryCount());
    // Erasing at the front moves what remains, so it waits until the dropped entries are half of
    // those held or number 4096. Of 100 held, 49 dropped ones stay (98 < 100) and the 50th
    // triggers the erasing.
    if (front_ * 2 < entryLengths_.size() && front_ < 4096) return;
    // Give the room back: the cumulative figures start again from zero.
    const size_t firstRow = cumulativeRows_[front_];
    // Both figures are read before the erasing shifts them; firstRow is also the index in
    // rowOffsets_ of the first row kept.
    const int64_t firstByte = cumulativeBytes_[front_];
    entryLengths_.erase(entryLengths_.begin(), entryLengths_.begin() + static_cast<std::ptrdiff_t>(front_));
    cumulativeRows_.erase(cumulativeRows_.begin(), cumulativeRows_.begin() + static_cast<std::ptrdiff_t>(front_));
    cumulativeBytes_.erase(cumulativeBytes_.begin(), cumulativeBytes_.begin() + static_cast<std::ptrdiff_t>(front_));
    rowOffsets_.erase(rowOffsets_.begin(), rowOffsets_.begin() + static_cast<std::ptrdiff_t>(firstRow));
    // With front_ at 2, {0, 2, 5, 6} was cut to {5, 6} and now becomes {0, 1}: the leading zero is
    // back.
    for (size_t& rows : cumulativeRows_) rows -= firstRow;
    for (int64_t& bytes : cumulativeBytes_) bytes -= firstByte;
    front_ = 0;
}

void CEntryRows::Clear() {
    entryLengths_.clear();
    // The single zero stays even without entries, because the sums are extended and read through
    // back().
    cumulativeRows_.assign(1, 0);
    cumulativeBytes_.assign(1, 0);
    rowOffsets_.clear();
    front_ = 0;
}

// Appends at the end of the figures, so entries must come in log order. RowBytes later cuts the
// entry's text at these offsets, so that text must not change once indexed.
void CEntryRows::IndexEntry(size_t entry) {
    const std::string_view text = entryAt_(entry);
    const size_t before = rowOffsets_.size();
    AppendRowStarts(text, columns_, 0, false, rowOffsets_);
    entryLengths_.push_back(static_cast<int64_t>(text.size()));
    cumulativeRows_.push_back(cumulativeRows_.back() + (rowOffsets_.size() - before));
    cumulativeBytes_.push_back(cumulativeBytes_.back() + static_cast<int64_t>(text.size()));
}

void CEntryRows::Rewrap(int columns) {
    columns_ = columns;
    // Read before Clear(), which empties the figures and sets front_ to 0; from there on log
    // indexes and physical ones are the same.
    const size_t count = EntryCount();
    Clear();
    if (count < PARALLEL_REWRAP_ENTRIES) {
        for (size_t entry = 0; entry < count; ++entry) IndexEntry(entry);
        return;
    }
    // A long log (a resize of a full window) is wrapped in parts on several
    // threads, each entry on its own, and the parts' rows put together in order.
    std::vector<std::vector<int64_t>> partOffsets((count + REWRAP_PART - 1) / REWRAP_PART);
    std::vector<size_t> entryRows(count);
    // Sized up front so that the parts write to slots of their own and no vector they share has to
    // grow.
    entryLengths_.resize(count);
    RunScanParts(partOffsets.size(), [&](size_t part) {
        // The last part may be short: 16385 entries make five parts, the fifth with one entry.
        const size_t end = std::min(count, (part + 1) * REWRAP_PART);
        for (size_t entry = part * REWRAP_PART; entry < end; ++entry) {
            const std::string_view text = entryAt_(entry);
            const size_t before = partOffsets[part].size();
            AppendRowStarts(text, columns_, 0, false, partOffsets[part]);
            entryRows[entry] = partOffsets[part].size() - before;
            entryLengths_[entry] = static_cast<int64_t>(text.size());
        }
    });
    cumulativeRows_.reserve(count + 1);
    cumulativeBytes_.reserve(count + 1);
    // A sum needs the one before it, so this step follows the parts, whose results must be
    // complete by now.
    for (size_t entry = 0; entry < count; ++entry) {
        cumulativeRows_.push_back(cumulativeRows_.back() + entryRows[entry]);
        cumulativeBytes_.push_back(cumulativeBytes_.back() + entryLengths_[entry]);
    }
    rowOffsets_.reserve(cumulativeRows_.back());
    // Offsets count from the start of their entry, so the parts can be joined unchanged.
    for (const std::vector<int64_t>& offsets : partOffsets) rowOffsets_.insert(rowOffsets_.end(), offsets.begin(), offsets.end());
}

// Rows of dropped entries still held in the sums are taken off.
int CEntryRows::RowCount() const { return static_cast<int>(cumulativeRows_.back() - cumulativeRows_[front_]); }

// `row` must be within the shown rows. For the sums {0, 2, 5}, row 3 has fromBottom 2; the first
// figure above 1 is at index 1, so the entry is 0, whose rows begin at 5 - 2 = 3, and the row
// within it is 0. An entry without rows repeats a figure and is passed over.
EntryPlace LocateNewestFirst(const std::vector<size_t>& cumulativeRows, size_t front, int row) {
    // Shown newest first: the newest entry's rows are at the top.
    const size_t fromBottom = cumulativeRows.back() - static_cast<size_t>(row);  // 1 + front rows for the last row
    const auto after =
        std::upper_bound(cumulativeRows.begin() + static_cast<std::ptrdiff_t>(front), cumulativeRows.end(), fromBottom - 1);
    const size_t entry = static_cast<size_t>(after - cumulativeRows.begin()) - 1;
    const size_t firstShown = cumulativeRows.back() - cumulativeRows[entry + 1];
    return {entry, row - static_cast<int>(firstShown)};
}

// Physical entry indexes below: entry k of the log is front_ + k here.
int64_t CEntryRows::RowStart(int row) const {
    const EntryPlace place = LocateNewestFirst(cumulativeRows_, front_, row);
    // The bytes of the newer entries lie above. With byte sums {0, 10, 30} entry 0 starts at 20,
    // and a new entry pushes it further down by its length.
    const int64_t entryStart = cumulativeBytes_.back() - cumulativeBytes_[place.entry + 1];
    return entryStart + rowOffsets_[cumulativeRows_[place.entry] + static_cast<size_t>(place.row)];
}

std::string_view CEntryRows::RowBytes(int row) const {
    const EntryPlace place = LocateNewestFirst(cumulativeRows_, front_, row);
    const size_t index = cumulativeRows_[place.entry] + static_cast<size_t>(place.row);
    const int64_t start = rowOffsets_[index];
    // The entry's last row ends with the entry, as the next offset belongs to a newer entry and
    // counts from zero again.
    const int64_t end = index + 1 < cumulativeRows_[place.entry + 1] ? rowOffsets_[index + 1]
                                                                     : entryLengths_[place.entry];
    return entryAt_(place.entry - front_).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace jrv
