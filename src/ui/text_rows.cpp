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
    if (line.empty() || line.back() != '\n') return 0;
    return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
}

// Rows of one line (its line end included in the last row).
void AppendLineRows(std::string_view line, int columns, int64_t base, std::vector<int64_t>& starts) {
    const size_t contentEnd = line.size() - LineEndLength(line);
    size_t pos = 0;
    for (;;) {
        starts.push_back(base + static_cast<int64_t>(pos));
        // No UTF-8 sequence is wider in columns than in bytes (only a tab is),
        // so a short enough rest without tabs fits without walking it.
        const size_t rest = contentEnd - pos;
        if (rest <= static_cast<size_t>(columns) && std::memchr(line.data() + pos, '\t', rest) == nullptr) return;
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
        if (i >= contentEnd) return;
        pos = afterBlank > pos ? afterBlank : i;
    }
}

}  // namespace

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

void AppendRowStarts(std::string_view text, int columns, int64_t base, bool finalEmptyRow,
                     std::vector<int64_t>& starts) {
    columns = std::max(columns, MIN_WRAP_COLUMNS);
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        const void* found = std::memchr(text.data() + lineStart, '\n', text.size() - lineStart);
        const size_t lineEnd =
            found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) + 1 : text.size();
        AppendLineRows(text.substr(lineStart, lineEnd - lineStart), columns, base + static_cast<int64_t>(lineStart),
                       starts);
        lineStart = lineEnd;
    }
    if (finalEmptyRow && (text.empty() || text.back() == '\n')) starts.push_back(base + static_cast<int64_t>(text.size()));
}

void AppendRenderedRowStarts(int64_t size, int columns, const RenderText& render, std::vector<int64_t>& starts) {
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
            starts.insert(starts.end(), rows.begin(), rows.end());
            return;
        }
        size_t sure = 1;  // rows[0] is `from`, known before
        while (sure < rows.size() && rows[sure - 1] + reach <= to) ++sure;
        // rows[sure - 1] is sure as well: the row before it ends in this window.
        starts.insert(starts.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(sure - 1));
        from = rows[sure - 1];
    }
}

std::string_view RowContent(std::string_view rowBytes) {
    return rowBytes.substr(0, rowBytes.size() - LineEndLength(rowBytes));
}

int CRowSource::RowAt(int64_t offset) const {
    int low = 0;
    int high = RowCount() - 1;
    if (high < 0) return 0;
    while (low < high) {  // the last row whose start is at or before offset
        const int middle = low + (high - low + 1) / 2;
        if (RowStart(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

std::string CRowSource::TextBetween(int64_t from, int64_t to) const {
    std::string text;
    if (to <= from || RowCount() == 0) return text;
    text.reserve(static_cast<size_t>(to - from));
    for (int row = RowAt(from); row < RowCount(); ++row) {
        const int64_t start = RowStart(row);
        if (start >= to) break;
        const std::string_view bytes = RowBytes(row);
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
    const int64_t end = row + 1 < RowCount() ? starts_[row + 1] : TextSize();
    return std::string_view(text_).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

void CWrappedText::Rewrap(int columns) {
    columns_ = columns;
    starts_.clear();
    AppendRowStarts(text_, columns_, 0, finalEmptyRow_, starts_);
}

void CWrappedText::Replace(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied) {
    // Only the lines from the one holding `from` to the one holding `to` are
    // wrapped again; the rows after them keep their shape and move.
    const size_t before = from == 0 ? std::string::npos : text_.rfind('\n', static_cast<size_t>(from - 1));
    const size_t lineStart = before == std::string::npos ? 0 : before + 1;
    const size_t oldLineEnd = text_.find('\n', static_cast<size_t>(to));
    const bool lastLine = oldLineEnd == std::string::npos;

    const auto firstRow = std::lower_bound(starts_.begin(), starts_.end(), static_cast<int64_t>(lineStart));
    const auto tailRow =
        lastLine ? starts_.end() : std::lower_bound(firstRow, starts_.end(), static_cast<int64_t>(oldLineEnd + 1));

    ReplaceBytes(text_, static_cast<size_t>(from), static_cast<size_t>(to - from), with, copied);
    const int64_t delta = static_cast<int64_t>(with.size()) - (to - from);

    // The edited lines' rows are wrapped anew beside the old ones, which then
    // make way for them: the rows after move in place, never copied whole.
    std::vector<int64_t> edited;
    const size_t newLineEnd = lastLine ? text_.size() : oldLineEnd + 1 + delta;
    AppendRowStarts(std::string_view(text_).substr(lineStart, newLineEnd - lineStart), columns_,
                    static_cast<int64_t>(lineStart), lastLine && finalEmptyRow_, edited);
    for (auto row = tailRow; row != starts_.end(); ++row) *row += delta;
    const auto first = static_cast<std::ptrdiff_t>(firstRow - starts_.begin());
    const auto tail = static_cast<std::ptrdiff_t>(tailRow - starts_.begin());
    const auto common = std::min<std::ptrdiff_t>(tail - first, static_cast<std::ptrdiff_t>(edited.size()));
    std::copy(edited.begin(), edited.begin() + common, starts_.begin() + first);
    if (tail - first > common)
        starts_.erase(starts_.begin() + first + common, starts_.begin() + tail);
    else
        starts_.insert(starts_.begin() + tail, edited.begin() + common, edited.end());
}

// ---------------------------------------------------------------------------

CEntryRows::CEntryRows(EntryAt entryAt) : entryAt_(std::move(entryAt)) {}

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
    if (front_ * 2 < entryLengths_.size() && front_ < 4096) return;
    // Give the room back: the cumulative figures start again from zero.
    const size_t firstRow = cumulativeRows_[front_];
    const int64_t firstByte = cumulativeBytes_[front_];
    entryLengths_.erase(entryLengths_.begin(), entryLengths_.begin() + static_cast<std::ptrdiff_t>(front_));
    cumulativeRows_.erase(cumulativeRows_.begin(), cumulativeRows_.begin() + static_cast<std::ptrdiff_t>(front_));
    cumulativeBytes_.erase(cumulativeBytes_.begin(), cumulativeBytes_.begin() + static_cast<std::ptrdiff_t>(front_));
    rowOffsets_.erase(rowOffsets_.begin(), rowOffsets_.begin() + static_cast<std::ptrdiff_t>(firstRow));
    for (size_t& rows : cumulativeRows_) rows -= firstRow;
    for (int64_t& bytes : cumulativeBytes_) bytes -= firstByte;
    front_ = 0;
}

void CEntryRows::Clear() {
    entryLengths_.clear();
    cumulativeRows_.assign(1, 0);
    cumulativeBytes_.assign(1, 0);
    rowOffsets_.clear();
    front_ = 0;
}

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
    entryLengths_.resize(count);
    RunScanParts(partOffsets.size(), [&](size_t part) {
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
    for (size_t entry = 0; entry < count; ++entry) {
        cumulativeRows_.push_back(cumulativeRows_.back() + entryRows[entry]);
        cumulativeBytes_.push_back(cumulativeBytes_.back() + entryLengths_[entry]);
    }
    rowOffsets_.reserve(cumulativeRows_.back());
    for (const std::vector<int64_t>& offsets : partOffsets) rowOffsets_.insert(rowOffsets_.end(), offsets.begin(), offsets.end());
}

int CEntryRows::RowCount() const { return static_cast<int>(cumulativeRows_.back() - cumulativeRows_[front_]); }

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
    const int64_t entryStart = cumulativeBytes_.back() - cumulativeBytes_[place.entry + 1];
    return entryStart + rowOffsets_[cumulativeRows_[place.entry] + static_cast<size_t>(place.row)];
}

std::string_view CEntryRows::RowBytes(int row) const {
    const EntryPlace place = LocateNewestFirst(cumulativeRows_, front_, row);
    const size_t index = cumulativeRows_[place.entry] + static_cast<size_t>(place.row);
    const int64_t start = rowOffsets_[index];
    const int64_t end = index + 1 < cumulativeRows_[place.entry + 1] ? rowOffsets_[index + 1]
                                                                     : entryLengths_[place.entry];
    return entryAt_(place.entry - front_).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace jrv
