// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/workbench_window.h"

#include <optional>

#include "ui/jrvbench_app.h"
#include "ui/window_start.h"

namespace jrv {

int RunWorkbenchWindow(int argc, char** argv) {
    std::optional<CJrvBenchApp> app;
    {
        CStartMessages start;
        app.emplace(argc, argv);
    }
    return app->Run();
}

}  // namespace jrv
