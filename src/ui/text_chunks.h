// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Copies of many short texts packed one after another into large blocks, so
// that a scan over all of them reads memory in order rather than one heap
// block per text. The oldest texts go first, and a block is given back when
// its last text goes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace jrv {

class CTextChunks {
public:
    // The text to read in its place: a packed copy, or for a long text (which
    // is read in order anyway) the text itself, which must then stay where it
    // is until dropped.
    std::string_view Add(std::string_view text);
    // Forgets the `count` oldest texts added.
    void DropOldest(size_t count);
    void Clear() { blocks_.clear(); }

private:
    struct Block {
        std::string bytes;  // never grows past its first capacity, so the views into it stay
        size_t texts = 0;   // still kept
    };
    std::deque<Block> blocks_;
};

}  // namespace jrv
