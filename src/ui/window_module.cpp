// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The entry jrvbench looks up after loading this module.
#include "ui/workbench_window.h"

extern "C" __attribute__((visibility("default"))) int JrvRunWorkbenchWindow(int argc, char** argv) {
    return jrv::RunWorkbenchWindow(argc, argv);
}
