// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/diagnostic.h"

#include <cstdio>
#include <string>

namespace jrv {

void PrintDiagnostic(std::string_view command, std::string_view text) {
    // One write, so lines of several threads or processes never interleave.
    std::string line = "jrvbench: ";
    if (!command.empty()) {
        line += command;
        line += ": ";
    }
    line += text;
    if (!line.ends_with('\n')) line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace jrv
