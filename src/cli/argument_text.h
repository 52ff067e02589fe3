// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Command-line arguments must be UTF-8 text: every text the program shows or
// encodes is taken as UTF-8, and a GBK terminal's bytes would silently become
// replacement characters.
#pragma once

#include <string_view>

namespace CLI {
class App;
}

namespace jrv {

bool IsValidUtf8(std::string_view text);

// For the application's parse-complete callback, before any command runs:
// throws CLI::ValidationError naming the option (or positional) of the first
// value that is not UTF-8, so the command line exits with 2.
void RefuseNonUtf8Values(const CLI::App& app);

}  // namespace jrv
