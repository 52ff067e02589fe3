// The subcommands' options and work live in a module that jrvbench loads only
// when an argument names a subcommand: a start that runs none (--version,
// --help, the window) loads neither their code nor their libraries.
#pragma once

namespace CLI {
class App;
}

namespace jrv {

constexpr const char* COMMAND_MODULE = "jrvbench_commands.so";
constexpr const char* COMMAND_ENTRY = "JrvAddCommandOptions";

// Adds the options and the work of the subcommand NAME to command (made by
// main with its name and description); false for a name it does not know.
using AddCommandOptionsEntry = bool (*)(const char* name, CLI::App* command, int* exitCode);

}  // namespace jrv
