// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/argument_text.h"

#include <CLI/CLI.hpp>

#include <cstdint>

#include "codec/utf8_text.h"

namespace jrv {

// Checks the values given on the command line for UTF-8, command by command, and throws at the
// first bad one.
bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

void RefuseNonUtf8Values(const CLI::App& app) {
    // Without arguments get_subcommands() gives the parsed ones, so their values are checked
    // before this command's own.
    for (const CLI::App* command : app.get_subcommands()) RefuseNonUtf8Values(*command);
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& value : option->results()) {
            if (!IsValidUtf8(value)) throw CLI::ValidationError(option->get_name(), "is not valid UTF-8 text");
        }
    }
}

}  // namespace jrv
