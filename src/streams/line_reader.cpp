// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "streams/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jrv {

namespace {
// Hands out lines from one growing buffer, in which the bytes from start_ to end_ are read but not
// yet returned. Next searches them for an LF and, finding none, has Fill move them to the front
// and read more. A returned line points into that buffer, so it is good only until the following
// call of Next.
constexpr size_t CHUNK = 65536;
}

CLineReader::CLineReader(int fd, std::function<void()> beforeWait)
    : fd_(fd), beforeWait_(std::move(beforeWait)), buffer_(CHUNK) {}

bool CLineReader::Next(std::string_view& line) {
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const size_t held = end_ - start_;
        if (const void* lf = std::memchr(begin + scanned_, '\n', held - scanned_)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
            line = std::string_view(begin, length);
            start_ += length + 1;
            scanned_ = 0;
            return true;
        }
        // Keeps a long line from being searched again: with 65536 bytes held and no LF, the next
        // search starts at byte 65536.
        scanned_ = held;
        if (eof_) {
            if (held == 0) return false;
            line = std::string_view(begin, held);  // the last line has no LF
            start_ = end_;
            scanned_ = 0;
            return true;
        }
        if (!Fill()) return false;
    }
}

// Moves what is held to the front, makes room and reads once.
bool CLineReader::Fill() {
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    // Leaves at least CHUNK bytes free, so the read below never asks for zero bytes, whose result
    // would look like end of input.
    if (buffer_.size() - end_ < CHUNK) buffer_.resize(std::max(buffer_.size() * 2, end_ + CHUNK));
    if (beforeWait_) beforeWait_();
    for (;;) {
        const ssize_t count = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            failed_ = true;
            return false;
        }
        // Still a success: Next then loops once more and hands out an unterminated last line.
        if (count == 0) eof_ = true;
        end_ += static_cast<size_t>(count);
        return true;
    }
}

}  // namespace jrv
