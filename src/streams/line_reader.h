// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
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
    bool Failed() const { return failed_; }

private:
    bool Fill();

    const int fd_;
    const std::function<void()> beforeWait_;
    std::vector<char> buffer_;
    size_t start_ = 0;  // first byte not yet handed out
    size_t end_ = 0;    // end of the bytes read
    size_t scanned_ = 0;  // bytes after start_ known to hold no LF
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace jrv
