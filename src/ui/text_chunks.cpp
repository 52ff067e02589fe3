// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/text_chunks.h"

#include <algorithm>

namespace jrv {
namespace {

constexpr size_t BLOCK_BYTES = size_t{1} << 20;
// Longer texts are not copied: one of them fills a block on its own.
constexpr size_t LONGEST_COPIED = size_t{16} << 10;

}  // namespace

std::string_view CTextChunks::Add(std::string_view text) {
    const bool copied = text.size() <= LONGEST_COPIED;
    if (blocks_.empty() || (copied && blocks_.back().bytes.capacity() - blocks_.back().bytes.size() < text.size())) {
        blocks_.emplace_back();
        blocks_.back().bytes.reserve(BLOCK_BYTES);
    }
    Block& block = blocks_.back();
    ++block.texts;
    if (!copied) return text;
    const size_t at = block.bytes.size();
    block.bytes.append(text);
    return std::string_view(block.bytes).substr(at, text.size());
}

void CTextChunks::DropOldest(size_t count) {
    while (count > 0 && !blocks_.empty()) {
        Block& oldest = blocks_.front();
        const size_t gone = std::min(count, oldest.texts);
        oldest.texts -= gone;
        count -= gone;
        if (oldest.texts > 0) return;
        if (blocks_.size() == 1) {
            oldest.bytes.clear();  // the block still being filled is kept
            return;
        }
        blocks_.pop_front();
    }
}

}  // namespace jrv
