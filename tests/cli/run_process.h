// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Runs jrvbench as a child process for the command-line tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace jrv::test {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The built jrvbench started with the arguments, its standard streams on pipes.
struct SpawnedProcess {
    pid_t pid = -1;  // -1 when it could not be started (the pipes are then closed)
    int input = -1;  // our ends
    int output = -1;
    int errors = -1;
};
// How else to start it: standard input from a file (or directory) instead of
// the input pipe, and environment variables removed.
struct RunSetting {
    std::string inputPath;
    std::vector<std::string> unsetVariables;
};
SpawnedProcess SpawnJrvbench(const std::vector<std::string>& arguments, const RunSetting& setting = {});
// The same for another program (a path, or a name looked up on PATH).
SpawnedProcess SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const RunSetting& setting = {});

// Runs the built jrvbench with the arguments, feeding `input` to its standard
// input and closing it, and waits for it to end.
ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const std::string& input = {});
ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const RunSetting& setting);
// The same for another program.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {});
// Closes the input of a spawned process, reads its outputs to their ends and waits for it.
ProcessResult FinishProcess(const SpawnedProcess& process);

}  // namespace jrv::test
