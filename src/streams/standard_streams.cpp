// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "streams/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "net/wait.h"

namespace jrv {

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool StandardOutputReaderGone() {
    // Asked for no event: a pipe without a reader still reports an error.
    WaitItem output{STDOUT_FILENO, 0, 0};
    return WaitForAny({&output, 1}, 0) == 1 && (output.found & WAIT_ERROR) != 0;
}

int FinishStandardOutput(int exitCode) {
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int error = errno;
    if (!failed) return exitCode;
    if (StandardOutputReaderGone() || error == EPIPE) return 0;
    std::fprintf(stderr, "jrvbench: cannot write standard output: %s\n", std::strerror(error));
    return 1;
}

bool StandardInputReadableHere() {
    if (isatty(STDIN_FILENO) != 1) return true;
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace jrv
