// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The floor under the delay a large log entry puts on the entries behind it:
// the time to write that many bytes into standard output, a pipe, as the
// server's log writer does (1 MiB of pipe room, 64 KiB pieces), until the
// reader has taken all but the pipe's room.
//   pipe_floor --bytes N >pipe
// Prints {"bytes":N,"writeMs":T} on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    size_t bytes = 0;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string_view(argv[i]) == "--bytes") bytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (bytes == 0) {
        std::fprintf(stderr, "usage: pipe_floor --bytes N >pipe\n");
        return 2;
    }
    constexpr size_t PIPE_ROOM = size_t{1} << 20;
    constexpr size_t WRITE_PIECE = size_t{64} << 10;
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(PIPE_ROOM));
    // Listing-like text, its pages touched before the clock starts.
    const std::string text(bytes, '5');
    const auto start = std::chrono::steady_clock::now();
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + at, std::min(WRITE_PIECE, text.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        at += static_cast<size_t>(n);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "{\"bytes\":%zu,\"writeMs\":%.3f}\n", bytes, ms);
    return 0;
}
