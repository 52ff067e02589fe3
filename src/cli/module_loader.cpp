// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace jrv {
namespace {

// The folder of the running executable; "." when it cannot be told.
void FindExecutableFolder(char (&folder)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder);
    void* slash = length > 0 ? memrchr(folder, '/', static_cast<size_t>(length)) : nullptr;
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return;
    }
    *static_cast<char*>(slash) = '\0';
}

}  // namespace

ModuleEntry OpenModuleEntry(const char* fileName, const char* entryName) {
    char folder[PATH_MAX];
    FindExecutableFolder(folder);
    char module[PATH_MAX + 256];
    ModuleEntry result;
    int length = std::snprintf(module, sizeof module, "%s/%s", folder, fileName);
    if (length >= 0 && static_cast<size_t>(length) < sizeof module && access(module, F_OK) != 0)
        length = std::snprintf(module, sizeof module, "%s/%s/%s", folder, JRV_MODULE_DIR_FROM_BINDIR, fileName);
    if (length < 0 || static_cast<size_t>(length) >= sizeof module) {
        result.error = "the executable's folder has too long a name";
        return result;
    }
    result.missing = access(module, F_OK) != 0 && errno == ENOENT;
    // Lazily, as the loader starts a program: the modules are linked to bind
    // their own references at once, while the libraries they bring (the C++
    // runtime, Qt) bind each function on its first call, as they would for a
    // program linked to them. RTLD_NOW would bind all of theirs up front.
    void* handle = dlopen(module, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        result.error = dlerror();
        return result;
    }
    result.entry = dlsym(handle, entryName);
    if (result.entry == nullptr) result.error = dlerror();
    return result;
}

}  // namespace jrv
