// jrvbench: the workbench window without arguments, one job per subcommand.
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
#include "cli/module_loader.h"
#include "cli/window_loader.h"
#include "streams/standard_streams.h"

namespace {

struct Subcommand {
    const char* name;
    const char* description;
};

// In the order the top-level help lists them.
constexpr std::array<Subcommand, 7> SUBCOMMANDS = {{
    {"decode", "Print the annotated listing of one packet given as hex text"},
    {"encode", "Encode one message as the debugger does and print its hex text"},
    {"send", "Send packets to a cloud server over one connection and print what is sent and received"},
    {"serve",
     "Play the device cloud for devices under test, without a window. Log entries go to standard output; "
     "standard input takes `push DEVICE_ID DATA_OR_PATH`, `devices` and `quit`."},
    {"fleet", "Run a fleet of simulated devices against a server"},
    {"read", "Print the annotated listing of every JRV packet in a pcap or pcapng capture, per connection"},
    {"dissector",
     "Print the Wireshark Lua dissector of JRV (Wireshark 3.6 or later). Save it as jrv.lua in Wireshark's "
     "Lua plugin folder (Help > About > Folders, e.g. ~/.local/lib/wireshark/plugins/), or load it once with "
     "tshark -X lua_script:jrv.lua. --encoding sets the default of its text encoding preference"},
}};

bool IsAnArgument(std::string_view word, int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (word == argv[i]) return true;
    return false;
}

// Every subcommand is made, for the top-level help and the parser, but only
// those named by an argument get their options, from the subcommands' module:
// CLI11 enters a subcommand by its exact name alone (no prefixes, aliases or
// case folding are set), so the others are never parsed. False, said on
// standard error, when the module cannot be loaded.
bool AddSubcommands(CLI::App& app, int argc, char** argv, int& exitCode) {
    jrv::AddCommandOptionsEntry addOptions = nullptr;
    for (const Subcommand& entry : SUBCOMMANDS) {
        CLI::App* command = app.add_subcommand(entry.name, entry.description);
        if (!IsAnArgument(entry.name, argc, argv)) continue;
        if (addOptions == nullptr) {
            std::string error;
            addOptions = reinterpret_cast<jrv::AddCommandOptionsEntry>(
                jrv::OpenModuleEntry(jrv::COMMAND_MODULE, jrv::COMMAND_ENTRY, error));
            if (addOptions == nullptr) {
                std::fprintf(stderr, "jrvbench: cannot load the subcommands: %s\n", error.c_str());
                return false;
            }
        }
        if (!addOptions(entry.name, command, &exitCode)) {
            std::fprintf(stderr, "jrvbench: the subcommands' module has no %s\n", entry.name);
            return false;
        }
    }
    return true;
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

int main(int argc, char** argv) {
    CLI::App app{"JrvBench: debugger, translator and simulated server for the JRV device protocol", "jrvbench"};
    app.set_version_flag("--version", "jrvbench 2.0.0");
    app.require_subcommand(0, 1);

    int exitCode = 0;
    if (!AddSubcommands(app, argc, argv, exitCode)) return 1;

    app.parse_complete_callback([&app] { jrv::RefuseNonUtf8Values(app); });
    jrv::IgnoreBrokenPipe();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return jrv::FinishStandardOutput(ReportParseError(app, error));
    }
    if (app.get_subcommands().empty()) {
#ifdef JRV_WITH_UI
        if (!jrv::DisplayAvailable()) {
            std::fputs("jrvbench: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the subcommands work "
                       "without one, see jrvbench --help\n",
                       stderr);
            return 1;
        }
        return jrv::LoadAndRunWindow(argc, argv);
#else
        std::fputs(app.help().c_str(), stdout);
        return jrv::FinishStandardOutput(0);
#endif
    }
    return jrv::FinishStandardOutput(exitCode);
}
