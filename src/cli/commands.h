// The subcommands of jrvbench. Each adds itself to the application and, when
// it runs, leaves the process exit status in exitCode.
#pragma once

namespace CLI {
class App;
}

namespace jrv {

// Exit status of a command line that cannot be understood.
constexpr int EXIT_USAGE = 2;
// send: an answer that differs from what was expected.
constexpr int EXIT_ANSWER_DIFFERS = 4;

void AddDecodeCommand(CLI::App& app, int& exitCode);
void AddEncodeCommand(CLI::App& app, int& exitCode);
void AddSendCommand(CLI::App& app, int& exitCode);
void AddServeCommand(CLI::App& app, int& exitCode);
void AddFleetCommand(CLI::App& app, int& exitCode);
void AddReadCommand(CLI::App& app, int& exitCode);

}  // namespace jrv
