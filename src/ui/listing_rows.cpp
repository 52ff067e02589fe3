// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/listing_rows.h"

#include <algorithm>

namespace jrv {
namespace {

// RowBytes renders at least this much at once, so the rows of a repaint or of
// a pass over the text come from one window.
constexpr int64_t ROW_WINDOW = int64_t{1} << 16;
constexpr int64_t WRITE_PIECE = int64_t{1} << 20;

}  // namespace

void CSpacedRowStarts::clear() {
    blocks_.clear();
    size_ = 0;
}

void CSpacedRowStarts::push_back(int64_t start) {
    const size_t within = size_ % BLOCK;
    ++size_;
    if (within == 0) {
        blocks_.push_back({start, 0, {}});
        return;
    }
    Block& block = blocks_.back();
    if (block.offsets.empty()) {
        if (within == 1) block.step = start - block.base;
        if (start == block.base + static_cast<int64_t>(within) * block.step) return;
        // The spacing breaks: the block keeps every start from here on.
        block.offsets.reserve(BLOCK);
        for (size_t row = 0; row < within; ++row) block.offsets.push_back(static_cast<uint32_t>(static_cast<int64_t>(row) * block.step));
    }
    block.offsets.push_back(static_cast<uint32_t>(start - block.base));
}

void CListingRows::ShowLines(std::span<const uint8_t> packet, std::span<const ListingLine> lines) {
    packet_ = packet;
    lines_ = lines;
    std::string().swap(plain_);
    layoutLine_ = SIZE_MAX;
    layout_ = {};
    lineStarts_.assign(1, 0);
    lineStarts_.reserve(lines.size() + 1);
    for (const ListingLine& line : lines)
        lineStarts_.push_back(lineStarts_.back() + static_cast<int64_t>(LayOutListingLine(packet, line).Size()));
    Rewrap(columns_);
}

void CListingRows::ShowText(std::string text) {
    packet_ = {};
    lines_ = {};
    plain_ = std::move(text);
    layoutLine_ = SIZE_MAX;
    layout_ = {};
    lineStarts_.assign(1, static_cast<int64_t>(plain_.size()));
    Rewrap(columns_);
}

int CListingRows::LineAt(int64_t offset) const {
    if (lines_.empty()) return -1;
    const auto after = std::upper_bound(lineStarts_.begin() + 1, lineStarts_.end() - 1, offset);
    return static_cast<int>(after - lineStarts_.begin()) - 1;
}

const ListingLineLayout& CListingRows::LayoutOf(size_t line) const {
    if (line != layoutLine_) {
        layout_ = LayOutListingLine(packet_, lines_[line]);
        layoutLine_ = line;
    }
    return layout_;
}

void CListingRows::Render(int64_t from, int64_t to, std::string& out) const {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, TextSize());
    if (from >= to) return;
    if (lines_.empty()) {
        out.append(plain_, static_cast<size_t>(from), static_cast<size_t>(to - from));
        return;
    }
    for (auto line = static_cast<size_t>(LineAt(from)); line < lines_.size() && lineStarts_[line] < to; ++line) {
        const int64_t start = lineStarts_[line];
        AppendListingLinePart(LayoutOf(line), static_cast<size_t>(std::max(from, start) - start),
                              static_cast<size_t>(std::min(to, lineStarts_[line + 1]) - start), out);
    }
}

bool CListingRows::WriteText(const std::function<bool(std::string_view)>& sink) const {
    std::string piece;
    for (int64_t from = 0; from < TextSize(); from += WRITE_PIECE) {
        piece.clear();
        Render(from, from + WRITE_PIECE, piece);
        if (!sink(piece)) return false;
    }
    return true;
}

std::string_view CListingRows::RowBytes(int row) const {
    const int64_t start = RowStart(row);
    const int64_t end = row + 1 < RowCount() ? RowStart(row + 1) : TextSize();
    if (lines_.empty()) return std::string_view(plain_).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    if (start < windowStart_ || end > windowStart_ + static_cast<int64_t>(window_.size())) {
        windowStart_ = start;
        window_.clear();
        Render(start, std::max(end, start + ROW_WINDOW), window_);
    }
    return std::string_view(window_).substr(static_cast<size_t>(start - windowStart_), static_cast<size_t>(end - start));
}

void CListingRows::Rewrap(int columns) {
    columns_ = columns;
    windowStart_ = 0;
    window_.clear();
    starts_.clear();
    if (lines_.empty()) {
        std::vector<int64_t> starts;
        AppendRowStarts(plain_, columns_, 0, false, starts);
        for (const int64_t start : starts) starts_.push_back(start);
        return;
    }
    AppendRenderedRowStarts(
        TextSize(), columns_, [this](int64_t from, int64_t to, std::string& out) { Render(from, to, out); },
        [this](int64_t start) { starts_.push_back(start); });
}

}  // namespace jrv
