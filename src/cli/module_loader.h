// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Finds and opens the modules of jrvbench: the window and the command line are
// loaded only when they run, so that a start that needs neither stays small.
// Part of the executable, which uses nothing but the C library.
#pragma once

namespace jrv {

struct ModuleEntry {
    void* entry = nullptr;   // nullptr when the module or its entry cannot be opened
    bool missing = false;    // the module file is not there: a part of the installation is not installed
    const char* error = "";  // why not, in the dynamic loader's words (valid until its next call)
};

// Opens FILE_NAME from the executable's folder (a build tree) or from the
// installation's module folder relative to it, never from a search path, and
// finds ENTRY_NAME in it. The module stays loaded until the process ends.
ModuleEntry OpenModuleEntry(const char* fileName, const char* entryName);

}  // namespace jrv
