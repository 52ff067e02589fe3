// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Messages on standard error, each as "jrvbench: COMMAND: TEXT" and one line
// end, so a script can tell the program's own words from those of its peers.
#pragma once

#include <string_view>

namespace jrv {

// command is the subcommand ("decode", "fleet merge"); empty for none.
void PrintDiagnostic(std::string_view command, std::string_view text);

}  // namespace jrv
