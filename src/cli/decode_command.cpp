#include "cli/commands.h"

namespace jrv {

// Not built yet: the subcommand is not offered.
void AddDecodeCommand(CLI::App&, int&) {}

}  // namespace jrv
