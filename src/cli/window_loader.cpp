#include "cli/window_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/module_loader.h"

namespace jrv {
namespace {

constexpr const char* WINDOW_MODULE = "jrvbench_window.so";
constexpr const char* WINDOW_ENTRY = "JrvRunWorkbenchWindow";

}  // namespace

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

int LoadAndRunWindow(int argc, char** argv) {
    std::string error;
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(OpenModuleEntry(WINDOW_MODULE, WINDOW_ENTRY, error));
    if (entry == nullptr) {
        std::fprintf(stderr, "jrvbench: cannot open the window: %s\n", error.c_str());
        return 1;
    }
    // The module stays loaded until the process ends: Qt keeps global state.
    return entry(argc, argv);
}

}  // namespace jrv
