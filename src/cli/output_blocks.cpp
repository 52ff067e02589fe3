#include "cli/output_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/standard_streams.h"

namespace jrv {

COutputBlocks::COutputBlocks(int fd, size_t blockSize) : m_fd(fd), m_blockSize(blockSize) {
    m_block.reserve(blockSize);
    // A pipe holds 64 KiB by default: every block would cost sixteen switches
    // to the reader and back. Room for a whole block, where the system allows.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, static_cast<int>(blockSize));
}

COutputBlocks::~COutputBlocks() { Flush(); }

void COutputBlocks::Write(std::string_view piece) {
    if (m_block.size() + piece.size() <= m_blockSize) {
        m_block.append(piece);
        return;
    }
    Flush();
    // A piece of a quarter block or more is not worth a copy.
    if (piece.size() >= m_blockSize / 4) WriteThrough(piece);
    else m_block.append(piece);
}

int COutputBlocks::FinishStatus(int exitCode) {
    Flush();
    if (!m_failed) return exitCode;
    if (m_error == EPIPE || StandardOutputReaderGone()) return 0;
    std::fprintf(stderr, "jrvbench: cannot write standard output: %s\n", std::strerror(m_error));
    return 1;
}

void COutputBlocks::Flush() {
    WriteThrough(m_block);
    m_block.clear();
}

void COutputBlocks::WriteThrough(std::string_view bytes) {
    while (!bytes.empty() && !m_failed) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            m_failed = true;
            m_error = errno;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace jrv
