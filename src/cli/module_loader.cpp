#include "cli/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace jrv {
namespace {

std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return ".";
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void* OpenModuleEntry(const char* fileName, const char* entryName, std::string& error) {
    const std::string folder = ExecutableFolder();
    std::string module = folder + "/" + fileName;
    if (access(module.c_str(), F_OK) != 0) module = folder + "/" + JRV_MODULE_DIR_FROM_BINDIR + "/" + fileName;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
        return nullptr;
    }
    void* entry = dlsym(handle, entryName);
    if (entry == nullptr) error = dlerror();
    return entry;
}

}  // namespace jrv
