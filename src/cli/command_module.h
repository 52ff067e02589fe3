// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The command line lives in a module that jrvbench loads only when it has to
// parse one: a start that runs no subcommand (--version, the window) loads
// neither its code nor its libraries, the C++ runtime included. This header is
// read by both sides, so it holds nothing but constants.
#pragma once

namespace jrv {

constexpr const char* COMMAND_MODULE = "jrvbench_commands.so";
constexpr const char* COMMAND_ENTRY = "JrvRunCommandLine";

// What the entry gives when the command line names no subcommand and the
// window is built: the executable opens the window, as without arguments.
constexpr int RUN_THE_WINDOW = -1;

// Parses the whole command line (argv[0] included) and runs the subcommand it
// names; gives the process exit status, or RUN_THE_WINDOW.
using RunCommandLineEntry = int (*)(int argc, char** argv);

// The line --version prints.
constexpr const char* VERSION_LINE = "jrvbench 2.0.0";

}  // namespace jrv
