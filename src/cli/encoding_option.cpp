// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/encoding_option.h"

#include <CLI/CLI.hpp>

#include <string>

namespace jrv {

// The check runs before the setter and turns away unknown names, so the setter can ignore what
// ParseWireEncoding returns.
void AddEncodingOption(CLI::App& command, WireEncoding& encoding) {
    command
        .add_option_function<std::string>(
            "--encoding", [&encoding](const std::string& name) { ParseWireEncoding(name, encoding); },
            "wire text encoding: gbk (default) or utf-8")
        ->check(CLI::Validator(
            [](std::string& name) {
                // Parsing into a throwaway leaves the caller's encoding untouched; CLI11 takes an
                // empty string as a valid value.
                WireEncoding ignored;
                return ParseWireEncoding(name, ignored) ? std::string() : std::string("must be gbk or utf-8");
            },
            "gbk|utf-8"));
}

}  // namespace jrv
