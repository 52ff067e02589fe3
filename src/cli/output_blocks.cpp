#include "cli/output_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/standard_streams.h"

namespace jrv {

COutputBlocks::COutputBlocks(int fd, size_t blockSize) : fd_(fd), blockSize_(blockSize) {
    block_.reserve(blockSize);
    // A pipe holds 64 KiB by default: every block would cost sixteen switches
    // to the reader and back. Room for a whole block, where the system allows.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(blockSize));
}

COutputBlocks::~COutputBlocks() { Flush(); }

void COutputBlocks::Write(std::string_view piece) {
    if (block_.size() + piece.size() <= blockSize_) {
        block_.append(piece);
        return;
    }
    Flush();
    // A piece of a quarter block or more is not worth a copy.
    if (piece.size() >= blockSize_ / 4) WriteThrough(piece);
    else block_.append(piece);
}

int COutputBlocks::FinishStatus(int exitCode) {
    Flush();
    if (!failed_) return exitCode;
    if (error_ == EPIPE || StandardOutputReaderGone()) return 0;
    std::fprintf(stderr, "jrvbench: cannot write standard output: %s\n", std::strerror(error_));
    return 1;
}

void COutputBlocks::Flush() {
    WriteThrough(block_);
    block_.clear();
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
