// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The workbench window: the program a user opens.
#pragma once

namespace jrv {

// Runs the window until the user closes it; gives the process exit status.
int RunWorkbenchWindow(int argc, char** argv);

}  // namespace jrv
