// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/window_loader.h"

#include <cstdio>
#include <cstdlib>

#include "cli/module_loader.h"

namespace jrv {
namespace {

constexpr const char* WINDOW_MODULE = "jrvbench_window.so";
constexpr const char* WINDOW_ENTRY = "JrvRunWorkbenchWindow";

// A window can be shown when one of these is set: an X11 or Wayland display is
// named, or Qt is told which platform to use (QT_QPA_PLATFORM, e.g. offscreen).
constexpr const char* DISPLAY_VARIABLES[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

bool DisplayAvailable() {
    for (const char* name : DISPLAY_VARIABLES) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int LoadAndRunWindow(int argc, char** argv) {
    if (!DisplayAvailable()) {
        std::fputs("jrvbench: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the subcommands work "
                   "without one, see jrvbench --help\n",
                   stderr);
        return 1;
    }
    const ModuleEntry module = OpenModuleEntry(WINDOW_MODULE, WINDOW_ENTRY);
    if (module.missing) {
        // An installation of the command line alone: the window is a package of its own.
        std::fputs("jrvbench: the window is not installed (it is in the package " JRV_WINDOW_PACKAGE
                   "); the subcommands work without it, see jrvbench --help\n",
                   stderr);
        return 1;
    }
    if (module.entry == nullptr) {
        std::fprintf(stderr, "jrvbench: cannot open the window: %s\n", module.error);
        return 1;
    }
    // The module stays loaded until the process ends: Qt keeps global state.
    using Entry = int (*)(int, char**);
    return reinterpret_cast<Entry>(module.entry)(argc, argv);
}

}  // namespace jrv
