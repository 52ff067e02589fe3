// Finds and opens the modules of jrvbench: the window and the subcommands are
// loaded only when they run, so that a start that needs neither stays small.
#pragma once

#include <string>

namespace jrv {

// Opens FILE_NAME from the executable's folder (a build tree) or from the
// installation's module folder relative to it, never from a search path. The
// module stays loaded until the process ends. nullptr with the reason in error
// when it cannot be opened or has no such entry.
void* OpenModuleEntry(const char* fileName, const char* entryName, std::string& error);

}  // namespace jrv
