// The entry of the subcommands' module (see command_module.h).
#include <array>
#include <string_view>

#include "cli/command_module.h"
#include "cli/commands.h"

namespace {

struct CommandOptions {
    std::string_view name;
    void (*add)(CLI::App& command, int& exitCode);
};

constexpr std::array<CommandOptions, 7> COMMANDS = {{
    {"decode", jrv::AddDecodeCommand},
    {"encode", jrv::AddEncodeCommand},
    {"send", jrv::AddSendCommand},
    {"serve", jrv::AddServeCommand},
    {"fleet", jrv::AddFleetCommand},
    {"read", jrv::AddReadCommand},
    {"dissector", jrv::AddDissectorCommand},
}};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool JrvAddCommandOptions(const char* name, CLI::App* command,
                                                                            int* exitCode) {
    for (const CommandOptions& entry : COMMANDS) {
        if (entry.name != name) continue;
        entry.add(*command, *exitCode);
        return true;
    }
    return false;
}
