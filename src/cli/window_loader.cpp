#include "cli/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace jrv {
namespace {

constexpr const char* WINDOW_MODULE = "jrvbench_window.so";
constexpr const char* WINDOW_ENTRY = "JrvRunWorkbenchWindow";

// The folder of the running executable: the module is looked for there (a
// build tree) and in the installation's module folder relative to it, never
// on a search path.
std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return ".";
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

int LoadAndRunWindow(int argc, char** argv) {
    const std::string folder = ExecutableFolder();
    std::string module = folder + "/" + WINDOW_MODULE;
    if (access(module.c_str(), F_OK) != 0) module = folder + "/" + JRV_MODULE_DIR_FROM_BINDIR + "/" + WINDOW_MODULE;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "jrvbench: cannot open the window: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, WINDOW_ENTRY));
    if (entry == nullptr) {
        std::fprintf(stderr, "jrvbench: cannot open the window: %s\n", dlerror());
        return 1;
    }
    // The module stays loaded until the process ends: Qt keeps global state.
    return entry(argc, argv);
}

}  // namespace jrv
