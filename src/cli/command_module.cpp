// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The entry of the command line's module (see command_module.h): the top
// level of the command line, and the subcommands it names.
#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_text.h"
#include "cli/command_module.h"
#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "streams/standard_streams.h"

namespace {

struct Subcommand {
    const char* name;
    const char* description;
    void (*addOptions)(CLI::App& command, int& exitCode);
};

// In the order the top-level help lists them.
constexpr std::array<Subcommand, 7> SUBCOMMANDS = {{
    {"decode", "Print the annotated listing of one packet given as hex text", jrv::AddDecodeCommand},
    {"encode", "Encode one message as the debugger does and print its hex text", jrv::AddEncodeCommand},
    {"send", "Send packets to a cloud server over one connection and print what is sent and received",
     jrv::AddSendCommand},
    {"serve",
     "Play the device cloud for devices under test, without a window. Log entries go to standard output; "
     "standard input takes `push DEVICE_ID DATA_OR_PATH`, `devices` and `quit`.",
     jrv::AddServeCommand},
    {"fleet", "Run a fleet of simulated devices against a server", jrv::AddFleetCommand},
    {"read", "Print the annotated listing of every JRV packet in a pcap or pcapng capture, per connection",
     jrv::AddReadCommand},
    {"dissector",
     "Print the Wireshark Lua dissector of JRV (Wireshark 3.6 or later). Save it as jrv.lua in Wireshark's "
     "Lua plugin folder (Help > About > Folders, e.g. ~/.local/lib/wireshark/plugins/), or load it once with "
     "tshark -X lua_script:jrv.lua. --encoding sets the default of its text encoding preference",
     jrv::AddDissectorCommand},
}};

bool IsAnArgument(std::string_view word, int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (word == argv[i]) return true;
    return false;
}

// Every subcommand is made, for the top-level help and the parser, but only
// those named by an argument get their options: CLI11 enters a subcommand by
// its exact name alone (no prefixes, aliases or case folding are set), so the
// others are never parsed, and making their options would only cost time.
void AddSubcommands(CLI::App& app, int argc, char** argv, int& exitCode) {
    for (const Subcommand& entry : SUBCOMMANDS) {
        CLI::App* command = app.add_subcommand(entry.name, entry.description);
        if (IsAnArgument(entry.name, argc, argv)) entry.addOptions(*command, exitCode);
    }
}

// The subcommands being parsed, outermost first ("fleet merge"); empty for none.
std::string CommandPath(const CLI::App& app) {
    std::string path;
    for (const CLI::App* at = &app;;) {
        const std::vector<CLI::App*> parsed = at->get_subcommands();
        if (parsed.empty()) return path;
        at = parsed.front();
        if (!path.empty()) path += ' ';
        path += at->get_name();
    }
}

// Help and version go to standard output as CLI11 writes them; a wrong command
// line is said in the program's own form, with where to look.
int ReportParseError(CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    const std::string command = CommandPath(app);
    jrv::PrintDiagnostic(command, error.what());
    jrv::PrintDiagnostic(command, "try 'jrvbench " + (command.empty() ? "" : command + " ") + "--help'");
    return jrv::EXIT_USAGE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int JrvRunCommandLine(int argc, char** argv) {
    CLI::App app{"JrvBench: debugger, translator and simulated server for the JRV device protocol", "jrvbench"};
    app.set_version_flag("--version", jrv::VERSION_LINE);
    app.require_subcommand(0, 1);

    int exitCode = 0;
    AddSubcommands(app, argc, argv, exitCode);
    app.parse_complete_callback([&app] { jrv::RefuseNonUtf8Values(app); });
    jrv::IgnoreBrokenPipe();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return jrv::FinishStandardOutput(ReportParseError(app, error));
    }
    if (app.get_subcommands().empty()) {
#ifdef JRV_WITH_UI
        return jrv::RUN_THE_WINDOW;
#else
        std::fputs(app.help().c_str(), stdout);
        return jrv::FinishStandardOutput(0);
#endif
    }
    return jrv::FinishStandardOutput(exitCode);
}
