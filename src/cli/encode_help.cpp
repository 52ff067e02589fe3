// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/encode_help.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace jrv {
namespace {

// The option names carry their dashes and must match those AddEncodeCommand registers; a name that
// differs is silently left out of the message's help.
struct MessageOptions {
    std::string_view message;
    std::vector<std::string_view> options;
};

// Every message also takes --encoding and --help.
const std::array<MessageOptions, 5> MESSAGE_OPTIONS = {{
    {"connect", {"--device-id", "--api-key"}},
    {"connect-auth", {"--project-id", "--auth-info"}},
    {"push", {"--target", "--data", "--data-file"}},
    {"save", {"--type", "--target", "--msg-no", "--time", "--description", "--data", "--data-file"}},
    {"ping", {}},
}};

// The two common options pass for each entry, so ping, with an empty list, still shows both.
bool TakesOption(const MessageOptions& entry, const std::string& name) {
    return name == "--encoding" || name == "--help" ||
           std::find(entry.options.begin(), entry.options.end(), name) != entry.options.end();
}

// Builds the help from the registered options, so their descriptions are kept in one place.
// command must be a subcommand, since its parent is dereferenced for the usage line.
std::string MessageHelp(const CLI::App& command, const MessageOptions& entry) {
    std::string text = command.get_description() + "\nUsage: " + command.get_parent()->get_name() + " " +
                       command.get_name() + " " + std::string(entry.message) + " [OPTIONS]\n\nOptions:\n";
    const CLI::Formatter formatter;
    for (const CLI::Option* option : command.get_options()) {
        // CLI11 stores long names without dashes, so "device-id" is compared as "--device-id". The
        // positional MESSAGE has no long name and is skipped.
        const std::vector<std::string>& longNames = option->get_lnames();
        if (!longNames.empty() && TakesOption(entry, "--" + longNames.front()))
            text += formatter.make_option(option, false);
    }
    return text;
}

}  // namespace

void AddMessageHelp(CLI::App& command, const std::string& message) {
    // Called without a name, this removes the present help flag, which frees -h and --help to be
    // added again.
    command.set_help_flag();
    command.add_flag_callback(
        "-h,--help",
        [&command, &message] {
            const auto entry = std::find_if(MESSAGE_OPTIONS.begin(), MESSAGE_OPTIONS.end(),
                                            [&](const MessageOptions& item) { return item.message == message; });
            // No MESSAGE, or a name from a set, matches no entry and gets the whole command's
            // help.
            if (entry == MESSAGE_OPTIONS.end()) throw CLI::CallForHelp();
            const std::string text = MessageHelp(command, *entry);
            std::fputs(text.c_str(), stdout);
            // Ends the parse as a success, so the encode callback does not run after the help.
            throw CLI::Success();
        },
        "Print this help message (of MESSAGE only, when given) and exit");
}

}  // namespace jrv
