// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "streams/input_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jrv {
namespace {

// Closes what it opened; standard input stays open.
struct InputDescriptor {
    int fd = -1;
    bool owned = false;
    ~InputDescriptor() {
        if (owned && fd >= 0) close(fd);
    }
};

std::string Describe(std::string_view path) {
    return path == STANDARD_INPUT_NAME ? std::string("standard input") : std::string(path);
}

}  // namespace

// Every false return leaves text empty: it is cleared here, and a read that fails or passes the
// limit midway drops what was gathered. error is written only on failure.
bool ReadWholeInput(std::string_view path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    const std::string name = Describe(path);
    InputDescriptor input;
    if (path == STANDARD_INPUT_NAME) {
        input.fd = STDIN_FILENO;
    } else {
        // A string_view need not end in a NUL, which open requires, hence the copy; it lives until
        // the call returns.
        input.fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
        // Set before the result is checked: the destructor also tests fd, so a failed open closes
        // nothing.
        input.owned = true;
        if (input.fd < 0) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat status {};
    if (fstat(input.fd, &status) != 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // Opening a directory read-only succeeds, so it has to be caught here, before the first read.
    if (S_ISDIR(status.st_mode)) {
        error = name + " is a directory";
        return false;
    }
    const std::string tooLong = name + " holds more than " + std::to_string(limit) + " bytes";
    if (S_ISREG(status.st_mode)) {
        if (static_cast<size_t>(status.st_size) > limit) {
            error = tooLong;
            return false;
        }
        // Only a reservation. The file may still grow, so the loop reads until end of input and
        // checks the limit itself.
        text.reserve(static_cast<size_t>(status.st_size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(input.fd, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = name + ": " + std::strerror(errno);
            text.clear();
            return false;
        }
        // Checked before appending, so text never exceeds limit. With a limit of 10 and 8 bytes
        // held, 2 more are taken and 3 are refused.
        if (text.size() + static_cast<size_t>(got) > limit) {
            error = tooLong;
            text.clear();
            return false;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace jrv
