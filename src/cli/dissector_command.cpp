// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench dissector: prints the Wireshark Lua dissector of JRV, for a
// Wireshark on a system this program is not installed on.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "dissector/dissector_script.h"

namespace jrv {

void AddDissectorCommand(CLI::App& command, int& exitCode) {
    static WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    AddEncodingOption(command, encoding);
    command.callback([&exitCode] {
        std::string script, error;
        if (!MakeDissectorScript(script, error, encoding)) {
            std::fprintf(stderr, "jrvbench dissector: %s\n", error.c_str());
            exitCode = 1;
            return;
        }
        std::fwrite(script.data(), 1, script.size(), stdout);
        exitCode = 0;
    });
}

}  // namespace jrv
