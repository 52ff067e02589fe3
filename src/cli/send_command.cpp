#include "cli/commands.h"

namespace jrv {

// Not built yet: the subcommand is not offered.
void AddSendCommand(CLI::App&, int&) {}

}  // namespace jrv
