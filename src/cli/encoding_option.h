// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The --encoding option that every subcommand takes.
#pragma once

#include "codec/wire_text.h"

namespace CLI {
class App;
}

namespace jrv {

// Adds "--encoding gbk|utf-8" to the command; a given name sets encoding, any
// other name is a wrong command line. encoding must outlive the parse.
void AddEncodingOption(CLI::App& command, WireEncoding& encoding);

}  // namespace jrv
