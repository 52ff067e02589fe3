// jrvbench: the workbench window without arguments, one job per subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/argument_text.h"
#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "cli/window_loader.h"
#include "streams/standard_streams.h"

namespace {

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
    jrv::AddDecodeCommand(app, exitCode);
    jrv::AddEncodeCommand(app, exitCode);
    jrv::AddSendCommand(app, exitCode);
    jrv::AddServeCommand(app, exitCode);
    jrv::AddFleetCommand(app, exitCode);
    jrv::AddReadCommand(app, exitCode);
    jrv::AddDissectorCommand(app, exitCode);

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
