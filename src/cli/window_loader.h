// Opens the workbench window from its module beside the executable, so that
// the subcommands never load the window's libraries.
#pragma once

namespace jrv {

// Runs the window until it is closed and gives its exit status; 1 with a
// message on standard error when the module cannot be loaded.
int LoadAndRunWindow(int argc, char** argv);

// A window can be shown: an X11 or Wayland display is named, or Qt is told
// which platform to use (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayAvailable();

}  // namespace jrv
