// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "streams/output_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/hex_text.h"
#include "streams/standard_streams.h"

namespace jrv {
namespace {

constexpr size_t MIN_BLOCK = 64;  // room for a byte's hex text at least
constexpr size_t GROUP = 5;       // characters of a byte's hex text
constexpr size_t PIPE_SIZE = size_t{1} << 20;

}  // namespace

COutputBlocks::COutputBlocks(int fd, size_t blockSize)
    : fd_(fd),
      blockSize_(std::max<size_t>(blockSize, MIN_BLOCK)),
      block_(std::make_unique_for_overwrite<char[]>(blockSize_ + HEX_TEXT_SLACK)) {
    // A pipe holds 64 KiB by default: the writer and its reader would take
    // turns on every block. Room for several, where the system allows.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(std::max(PIPE_SIZE, blockSize_)));
    }
}

COutputBlocks::~COutputBlocks() { Flush(); }

void COutputBlocks::Write(std::string_view piece) {
    if (used_ + piece.size() > blockSize_) {
        Flush();
        // A piece of a quarter block or more is not worth a copy.
        if (piece.size() >= blockSize_ / 4) {
            WriteThrough(piece);
            return;
        }
    }
    if (!piece.empty()) std::memcpy(block_.get() + used_, piece.data(), piece.size());
    used_ += piece.size();
}

void COutputBlocks::WriteHexText(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (blockSize_ - used_ < GROUP) Flush();
        const size_t count = std::min(bytes.size(), std::max<size_t>((blockSize_ - used_) / GROUP, 1));
        used_ = static_cast<size_t>(jrv::WriteHexText(bytes.first(count), block_.get() + used_) - block_.get());
        bytes = bytes.subspan(count);
    }
}

int COutputBlocks::FinishStatus(int exitCode) {
    Flush();
    if (!failed_) return exitCode;
    if (error_ == EPIPE || StandardOutputReaderGone()) return 0;
    std::fprintf(stderr, "jrvbench: cannot write standard output: %s\n", std::strerror(error_));
    return 1;
}

void COutputBlocks::Flush() {
    WriteThrough({block_.get(), used_});
    used_ = 0;
}

void COutputBlocks::WriteThrough(std::string_view bytes) {
    while (!bytes.empty() && !failed_) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            error_ = errno;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace jrv
