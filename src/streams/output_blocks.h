// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Standard output in blocks: small pieces are gathered, large ones go
// straight to the descriptor, so a long listing costs few writes and no copy
// of its bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace jrv {

class COutputBlocks {
public:
    // A block small enough to stay in the cache while it is written; a pipe is
    // made to hold several (measured: 128 KiB blocks into a 1 MiB pipe take a
    // reader such as cat least time, against 1 MiB blocks or the 64 KiB pipe).
    explicit COutputBlocks(int fd, size_t blockSize = size_t{128} << 10);
    ~COutputBlocks();  // flushes
    COutputBlocks(const COutputBlocks&) = delete;
    COutputBlocks& operator=(const COutputBlocks&) = delete;

    void Write(std::string_view piece);
    // The hex text of bytes (as AppendHexText makes it), rendered into the
    // blocks themselves: a listing's bulk is written without a copy of it.
    void WriteHexText(std::span<const uint8_t> bytes);
    void Flush();
    // A write failed (a closed pipe, a full disk); later writes are dropped.
    bool Failed() const { return failed_; }
    // Flushes and gives the exit status to end with, as standard output's own
    // end does: 0 when the reader went away, 1 with a message for any other
    // write error, exitCode otherwise.
    int FinishStatus(int exitCode);

private:
    void WriteThrough(std::string_view bytes);

    const int fd_;
    const size_t blockSize_;
    const std::unique_ptr<char[]> block_;  // blockSize_ and the slack of the hex text's last store
    size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace jrv
