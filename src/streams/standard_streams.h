// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The standard streams as scripts and shells use them: an output pipe whose
// reader went away, and a terminal shared with a shell's other jobs.
#pragma once

namespace jrv {

// Write errors become EPIPE instead of a signal, so a closed pipe is seen
// where it happens and the program can end cleanly.
void IgnoreBrokenPipe();

// Standard output is a pipe (or socket) whose reading end is closed.
bool StandardOutputReaderGone();

// Flushes standard output and gives the exit status to end with: 0 when its
// reader went away (like `head` expects), 1 with a message on standard error
// for any other write error, exitCode otherwise.
int FinishStandardOutput(int exitCode);

// Standard input may be read without the terminal stopping the process: it is
// no terminal, or the process is in the terminal's foreground group.
bool StandardInputReadableHere();

}  // namespace jrv
