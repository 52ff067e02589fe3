// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Opens the workbench window from its module, so that the command line never
// loads the window's libraries. Part of the executable, which uses nothing but
// the C library.
#pragma once

namespace jrv {

// Runs the window until it is closed and gives its exit status; 1 with a
// message on standard error when there is no display or the module cannot be
// loaded.
int LoadAndRunWindow(int argc, char** argv);

}  // namespace jrv
