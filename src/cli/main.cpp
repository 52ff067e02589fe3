// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench: the workbench window without arguments, one job per subcommand.
// The executable uses nothing but the C library (built without exceptions or
// RTTI and linked as C): it prints the version itself, opens the window from
// its module, and leaves every other command line to the command line's
// module, so the C++ runtime is loaded only by a start that needs it.
#include <cstdio>
#include <cstring>

#include "cli/command_module.h"
#include "cli/module_loader.h"
#include "cli/window_loader.h"
#include "streams/standard_streams.h"

namespace {

#ifdef JRV_WITH_UI
constexpr bool WINDOW_BUILT = true;
#else
constexpr bool WINDOW_BUILT = false;
#endif

// `jrvbench --version` as the command line's parser prints it, its standard
// output ended as every command line's is.
int PrintVersion() {
    jrv::IgnoreBrokenPipe();
    std::fputs(jrv::VERSION_LINE, stdout);
    std::fputc('\n', stdout);
    return jrv::FinishStandardOutput(0);
}

int RunCommandLine(int argc, char** argv) {
    const jrv::ModuleEntry module = jrv::OpenModuleEntry(jrv::COMMAND_MODULE, jrv::COMMAND_ENTRY);
    if (module.entry == nullptr) {
        std::fprintf(stderr, "jrvbench: cannot load the subcommands: %s\n", module.error);
        return 1;
    }
    return reinterpret_cast<jrv::RunCommandLineEntry>(module.entry)(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly this command line: any other mention of --version is the parser's to judge.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();
    const int status = argc > 1 || !WINDOW_BUILT ? RunCommandLine(argc, argv) : jrv::RUN_THE_WINDOW;
    return status == jrv::RUN_THE_WINDOW ? jrv::LoadAndRunWindow(argc, argv) : status;
}
