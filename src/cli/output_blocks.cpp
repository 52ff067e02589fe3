#include "cli/output_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/standard_streams.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

constexpr size_t MIN_BLOCK = 64;  // room for a byte's hex text at least
constexpr size_t GROUP = 5;       // characters of a byte's hex text

}  // namespace

void COutputBlocks::Unmap::operator()(char* memory) const { munmap(memory, size); }

COutputBlocks::COutputBlocks(int fd, size_t blockSize) : fd_(fd), blockSize_(std::max<size_t>(blockSize, MIN_BLOCK)) {
    // A pipe holds 64 KiB by default: every block would cost sixteen switches
    // to the reader and back. Room for a whole block, where the system allows.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(blockSize_));
        splicing_ = true;
    }
}

COutputBlocks::~COutputBlocks() { Flush(); }

char* COutputBlocks::Room() {
    if (!block_) {
        const size_t size = blockSize_ + HEX_TEXT_SLACK;
        // A new block per handover fills: its pages are made in one call, not a fault each.
        const int populate = splicing_ ? MAP_POPULATE : 0;
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        block_ = Block(static_cast<char*>(memory), Unmap{size});
    }
    return block_.get();
}

void COutputBlocks::Write(std::string_view piece) {
    if (used_ + piece.size() > blockSize_) {
        Flush();
        // A piece of a quarter block or more is not worth a copy.
        if (piece.size() >= blockSize_ / 4) {
            WriteThrough(piece);
            return;
        }
    }
    if (piece.empty()) return;
    std::memcpy(Room() + used_, piece.data(), piece.size());
    used_ += piece.size();
}

void COutputBlocks::WriteHexText(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (blockSize_ - used_ < GROUP) Flush();
        const size_t count = std::min(bytes.size(), std::max<size_t>((blockSize_ - used_) / GROUP, 1));
        char* const block = Room();
        used_ = static_cast<size_t>(jrv::WriteHexText(bytes.first(count), block + used_) - block);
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
    if (used_ == 0) return;
    // A block handed over is the pipe's until read: it is let go, never
    // written again, and the next piece gets a new one. Only for a block worth
    // it; the small flushes of decode --each are copied.
    if (!(splicing_ && used_ >= blockSize_ / 4 && SpliceBlock())) WriteThrough({block_.get(), used_});
    used_ = 0;
}

// Hands the used block to the pipe by reference; false, with nothing written,
// when the pipe takes no pages this way (the block is then written as ever).
bool COutputBlocks::SpliceBlock() {
    iovec rest{block_.get(), used_};
    while (rest.iov_len > 0 && !failed_) {
        const ssize_t taken = vmsplice(fd_, &rest, 1, 0);
        if (taken < 0) {
            if (errno == EINTR) continue;
            if (rest.iov_len == used_ && (errno == EINVAL || errno == EBADF || errno == ENOSYS)) {
                splicing_ = false;
                return false;
            }
            failed_ = true;
            error_ = errno;
            break;
        }
        rest.iov_base = static_cast<char*>(rest.iov_base) + taken;
        rest.iov_len -= static_cast<size_t>(taken);
    }
    block_.reset();
    return true;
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
