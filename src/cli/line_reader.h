// Lines of a descriptor, read in large chunks, any length. Before a read that
// may wait for more input, the owner is told, so it can hand out what it has
// made so far (a script reading the answers of a pipe line by line).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace jrv {

class CLineReader {
public:
    CLineReader(int fd, std::function<void()> beforeWait);

    // The next line without its LF (a CR before it is kept: hex text skips it);
    // false at the end of input or on a read error (see Failed).
    bool Next(std::string_view& line);
    bool Failed() const { return m_failed; }

private:
    bool Fill();

    const int m_fd;
    const std::function<void()> m_beforeWait;
    std::vector<char> m_buffer;
    size_t m_start = 0;  // first byte not yet handed out
    size_t m_end = 0;    // end of the bytes read
    size_t m_scanned = 0;  // bytes after m_start known to hold no LF
    bool m_eof = false;
    bool m_failed = false;
};

}  // namespace jrv
