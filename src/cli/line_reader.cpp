/*
 * Serves lines straight out of one growing buffer: Next searches the held bytes for an LF and
 * calls Fill when there is none. The view handed out points into that buffer, so it holds only
 * until the next call, which may move or reallocate the bytes. A read error ends the lines at
 * once, without handing out a partial line still held.
 */
#include "cli/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jrv {

namespace {
constexpr size_t CHUNK = 65536;
}

CLineReader::CLineReader(int fd, std::function<void()> beforeWait)
    : m_fd(fd), m_beforeWait(std::move(beforeWait)), m_buffer(CHUNK) {}

bool CLineReader::Next(std::string_view& line) {
    for (;;) {
        const char* begin = m_buffer.data() + m_start;
        const size_t held = m_end - m_start;
        if (const void* lf = std::memchr(begin + m_scanned, '\n', held - m_scanned)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
            line = std::string_view(begin, length);
            m_start += length + 1;
            m_scanned = 0;
            return true;
        }
        // Counted from m_start, so it stays right when Fill moves the bytes; a long line is not
        // searched again from its beginning after each read.
        m_scanned = held;
        if (m_eof) {
            if (held == 0) return false;
            line = std::string_view(begin, held);  // the last line has no LF
            m_start = m_end;
            m_scanned = 0;
            return true;
        }
        if (!Fill()) return false;
    }
}

// Moves what is held to the front, makes room and reads once.
bool CLineReader::Fill() {
    if (m_start > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    if (m_buffer.size() - m_end < CHUNK) m_buffer.resize(std::max(m_buffer.size() * 2, m_end + CHUNK));
    if (m_beforeWait) m_beforeWait();
    for (;;) {
        const ssize_t count = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            m_failed = true;
            return false;
        }
        // End of input still returns true: Next then looks once more and hands out a last line
        // without an LF.
        if (count == 0) m_eof = true;
        m_end += static_cast<size_t>(count);
        return true;
    }
}

}  // namespace jrv
