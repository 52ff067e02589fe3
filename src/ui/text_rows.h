// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Long texts cut into display rows: lines end after "\n", and lines wider than
// the view are broken after their last blank that fits (or anywhere, in a run
// without blanks). Rows tile the text exactly, line ends included, so copying
// any run of rows gives back the exact text. Nothing here knows of widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

constexpr int TAB_COLUMNS = 4;
constexpr int MIN_WRAP_COLUMNS = 8;

// Display columns of one UTF-8 sequence starting with `lead`: 1 for ASCII,
// TAB_COLUMNS for a tab, 2 for anything wider than ASCII.
inline int ColumnsOf(unsigned char lead) {
    if (lead == '\t') return TAB_COLUMNS;
    return lead < 0x80 ? 1 : 2;
}

// Byte length of the UTF-8 sequence that begins with `lead` (1 for a stray
// continuation byte, so a walk always advances).
inline int SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The start offsets of a long text's rows in four bytes each rather than
// eight: each row's offset within its block of rows, and each block's start.
// A block of BLOCK rows spans far less than 4 GiB at any width a screen has.
class CRowStarts {
public:
    static constexpr size_t BLOCK = 1024;

    size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    int64_t operator[](size_t row) const { return bases_[row / BLOCK] + offsets_[row]; }
    void clear();
    void reserve(size_t rows);
    void push_back(int64_t start);
    // Drops the rows from `row` on.
    void Truncate(size_t row);
    // The first row from `row` on that starts at or after `start`.
    size_t LowerBound(size_t row, int64_t start) const;
    // Puts `rows` in the place of the rows [first, last) and moves the rows
    // after them by `delta` bytes.
    void Splice(size_t first, size_t last, std::span<const int64_t> rows, int64_t delta);

private:
    std::vector<uint32_t> offsets_;
    std::vector<int64_t> bases_;
};

// Appends to `starts` the offset (plus `base`) of every row of `text` wrapped
// at `columns`. With `finalEmptyRow`, a text that is empty or ends with "\n"
// gets one more, empty row (where a caret after the last line break stands).
void AppendRowStarts(std::string_view text, int columns, int64_t base, bool finalEmptyRow,
                     std::vector<int64_t>& starts);
void AppendRowStarts(std::string_view text, int columns, int64_t base, bool finalEmptyRow, CRowStarts& starts);

// Room for the rows of that many bytes of mostly plain text, asked for before
// they are wrapped so a long text's rows are not grown by doubling.
size_t RowsBound(size_t bytes, int columns);

// The same rows for a text too long to hold whole (a listing rendered on
// demand), of `size` bytes, read through `render(from, to, out)`, which
// appends the bytes [from, to) to out; each row's start is given to `row`.
using RenderText = std::function<void(int64_t from, int64_t to, std::string& out)>;
void AppendRenderedRowStarts(int64_t size, int columns, const RenderText& render,
                             const std::function<void(int64_t start)>& row);

// Told how many bytes of a replacement are in the text so far, so that the
// one who holds them can let go of those already copied (a long paste).
using CopiedBytes = std::function<void(size_t copied)>;

// text.replace(at, count, with), but a text outgrowing its room grows by an
// eighth of its size rather than doubling.
void ReplaceBytes(std::string& text, size_t at, size_t count, std::string_view with, const CopiedBytes& copied = {});

// The row's bytes without the line end that closes it ("\n" or "\r\n").
std::string_view RowContent(std::string_view rowBytes);

// A text shown as rows. Offsets count bytes from the start of the whole text.
class CRowSource {
public:
    virtual ~CRowSource() = default;

    virtual int RowCount() const = 0;
    virtual int64_t RowStart(int row) const = 0;
    // The row's bytes, its line end included; valid until the source changes
    // or the next call (a source may render them for the asking).
    virtual std::string_view RowBytes(int row) const = 0;
    virtual int64_t TextSize() const = 0;
    // Rebuilds the rows for a new width; offsets stay valid.
    virtual void Rewrap(int columns) = 0;

    // The row holding `offset` (the last row for the end of the text).
    int RowAt(int64_t offset) const;
    // The exact bytes between two offsets.
    std::string TextBetween(int64_t from, int64_t to) const;
};

// One text owned whole, as the editor and the listing hold it.
class CWrappedText final : public CRowSource {
public:
    explicit CWrappedText(bool finalEmptyRow = true);

    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    // Replaces the bytes [from, to) and rewraps the rows around the edit (the
    // others keep their shape and move); `copied` follows a long `with` in.
    void Replace(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied = {});

    int RowCount() const override { return static_cast<int>(starts_.size()); }
    int64_t RowStart(int row) const override { return starts_[static_cast<size_t>(row)]; }
    std::string_view RowBytes(int row) const override;
    int64_t TextSize() const override { return static_cast<int64_t>(text_.size()); }
    void Rewrap(int columns) override;

private:
    void RewrapFrom(int64_t lineStart);

    std::string text_;
    CRowStarts starts_;
    int columns_ = 80;
    bool finalEmptyRow_;
};

// Where row `row` of a log shown newest first is, given the rows before each
// entry counted from the oldest (`cumulativeRows[k]`, one more figure than
// entries) and the first entry still shown (`front`): the entry (an index into
// those figures) and the row within it.
struct EntryPlace {
    size_t entry;
    int row;
};
EntryPlace LocateNewestFirst(const std::vector<size_t>& cumulativeRows, size_t front, int row);

// A log of entries that grows at the front, newest first, as the traffic logs
// and the server log do. The entries stay with their log; this only indexes
// them, so taking a new entry costs the wrapping of that entry alone.
class CEntryRows final : public CRowSource {
public:
    // `entryAt(k)` gives the k-th entry counted from the oldest; a rewrap of a
    // long log calls it from several threads at once, so it must only read.
    using EntryAt = std::function<std::string_view(size_t oldestFirstIndex)>;
    explicit CEntryRows(EntryAt entryAt);

    size_t EntryCount() const { return entryLengths_.size() - front_; }
    // Indexes entries `EntryCount()` to `count - 1` (oldest first), which the
    // log has put in front of the others; gives the rows and bytes added.
    struct Added {
        int rows = 0;
        int64_t bytes = 0;
    };
    Added TakeNewEntries(size_t count);
    // Entry k (oldest first) as indexed: its rows, its bytes, where its row r
    // starts within it, and its text.
    size_t RowsOf(size_t entry) const { return cumulativeRows_[front_ + entry + 1] - cumulativeRows_[front_ + entry]; }
    int64_t LengthOf(size_t entry) const { return entryLengths_[front_ + entry]; }
    int64_t RowOffsetIn(size_t entry, size_t row) const { return rowOffsets_[cumulativeRows_[front_ + entry] + row]; }
    std::string_view TextOf(size_t entry) const { return entryAt_(entry); }
    int Columns() const { return columns_; }
    // Forgets the `count` oldest entries (the bottom of the text; what is above
    // keeps its offsets), which the log has dropped: entry k becomes k - count.
    void DropOldest(size_t count);
    void Clear();

    int RowCount() const override;
    int64_t RowStart(int row) const override;
    std::string_view RowBytes(int row) const override;
    int64_t TextSize() const override { return cumulativeBytes_.back() - cumulativeBytes_[front_]; }
    void Rewrap(int columns) override;

private:
    void IndexEntry(size_t entry);

    EntryAt entryAt_;
    int columns_ = 80;
    std::vector<int64_t> entryLengths_;
    std::vector<size_t> cumulativeRows_{0};    // rows of the entries before entry k
    std::vector<int64_t> cumulativeBytes_{0};  // bytes of the entries before entry k
    std::vector<int64_t> rowOffsets_;          // every row's offset within its entry, oldest entry first
    // Entries before this one are dropped; their room is given back once they are half of it.
    size_t front_ = 0;
};

}  // namespace jrv
