// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// `jrvbench encode MESSAGE --help`: only the options that message reads.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace jrv {

// Replaces the encode command's help flag: with a MESSAGE before it, the
// help lists that message's options only; without, the whole command's.
// Call after every option is added. message must outlive the parse.
void AddMessageHelp(CLI::App& command, const std::string& message);

}  // namespace jrv
