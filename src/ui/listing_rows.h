// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The translator's listing shown as rows without ever being held as one text:
// the listing of a 3 MiB packet is fifteen million characters, rendered from
// its structured lines and the packet's bytes a window at a time, for the rows
// on screen, a find, a copy or a save.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/listing_line.h"
#include "ui/text_rows.h"

namespace jrv {

// Row starts by blocks of rows; a block whose rows are evenly spaced (the
// rows of a long run of hex text) keeps only its first start and the spacing.
class CSpacedRowStarts {
public:
    static constexpr size_t BLOCK = 1024;

    size_t size() const { return size_; }
    int64_t operator[](size_t row) const {
        const Block& block = blocks_[row / BLOCK];
        const size_t within = row % BLOCK;
        return block.base + (block.offsets.empty() ? static_cast<int64_t>(within) * block.step : block.offsets[within]);
    }
    void clear();
    void push_back(int64_t start);

private:
    struct Block {
        int64_t base = 0;
        int64_t step = 0;
        std::vector<uint32_t> offsets;  // empty while the rows are evenly spaced
    };
    std::vector<Block> blocks_;
    size_t size_ = 0;
};

class CListingRows final : public CRowSource {
public:
    // The listing of `lines` over `packet`, which stay with the caller,
    // unchanged, until the next ShowLines, ShowText or Clear.
    void ShowLines(std::span<const uint8_t> packet, std::span<const ListingLine> lines);
    // A plain text in its place (what is said of a text that cannot be read).
    void ShowText(std::string text);
    void Clear() { ShowText({}); }

    size_t LineCount() const { return lines_.size(); }
    // Where line `index` starts; LineStart(LineCount()) is the text's size.
    int64_t LineStart(size_t index) const { return lineStarts_[index]; }
    // The line holding `offset` (the last line for the end of the text); -1 without lines.
    int LineAt(int64_t offset) const;
    // Appends the bytes [from, to) of the text.
    void Render(int64_t from, int64_t to, std::string& out) const;
    // Gives the whole text to `sink` in order, in pieces of at most a mebibyte;
    // stops when the sink gives false, and then gives false.
    bool WriteText(const std::function<bool(std::string_view)>& sink) const;

    int RowCount() const override { return static_cast<int>(starts_.size()); }
    int64_t RowStart(int row) const override { return starts_[static_cast<size_t>(row)]; }
    // Rendered into a window of the text kept here, valid until the next call.
    std::string_view RowBytes(int row) const override;
    int64_t TextSize() const override { return lineStarts_.back(); }
    void Rewrap(int columns) override;

private:
    const ListingLineLayout& LayoutOf(size_t line) const;

    std::span<const uint8_t> packet_;
    std::span<const ListingLine> lines_;
    std::string plain_;                  // the text when there are no lines
    std::vector<int64_t> lineStarts_{0};  // and the text's size at the end
    CSpacedRowStarts starts_;
    int columns_ = 80;
    // The last line laid out, and the window of text last rendered for RowBytes.
    mutable size_t layoutLine_ = SIZE_MAX;
    mutable ListingLineLayout layout_;
    mutable int64_t windowStart_ = 0;
    mutable std::string window_;
};

}  // namespace jrv
