// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/size_option.h"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <utility>

namespace jrv {

namespace {

// Each suffix maps to a left shift. Matching is exact and case-sensitive, so "k" is refused.
constexpr std::array<std::pair<std::string_view, int>, 7> SUFFIXES = {{
    {"", 0}, {"K", 10}, {"M", 20}, {"G", 30}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30},
}};

}  // namespace

bool ParseByteSize(std::string_view text, uint64_t largest, uint64_t& bytes) {
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // An unsigned from_chars accepts no sign or leading space and reports overflow as an error.
    if (error != std::errc() || end == text.data()) return false;
    const std::string_view suffix(end, static_cast<size_t>(text.data() + text.size() - end));
    for (const auto& [name, shift] : SUFFIXES) {
        if (suffix != name) continue;
        // Comparing before shifting keeps the shift from overflowing: with largest 1536, 1536 >>
        // 10 is 1, so "2K" is refused and "1K" gives 1024.
        if (count > (largest >> shift)) return false;
        bytes = count << shift;
        return bytes <= largest;
    }
    return false;
}

CLI::Option* AddByteSizeOption(CLI::App& command, const std::string& name, uint64_t& bytes, uint64_t largest,
                               const std::string& description, uint64_t smallest) {
    return command
        .add_option_function<std::string>(
            name,
            [&bytes, smallest, largest, name](const std::string& text) {
                uint64_t parsed = 0;
                if (!ParseByteSize(text, largest, parsed) || parsed < smallest) {
                    const std::string range = smallest > 0 ? "at least " + std::to_string(smallest) + " and " : "";
                    throw CLI::ValidationError(name, "not a size of " + range + "at most " + std::to_string(largest) +
                                                         " bytes: " + text);
                }
                bytes = parsed;
            },
            description)
        ->type_name("BYTES");
}

}  // namespace jrv
