// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A long scan cut into parts shared between the calling thread and a few
// helper threads kept for the purpose. The caller works through the parts
// too and returns when the last is done: a helper that a busy machine wakes
// late finds nothing left, so a call never waits for a thread to be scheduled.
#pragma once

#include <cstddef>
#include <functional>

namespace jrv {

// Runs part(0) to part(parts - 1), each once, in any order and on any of the threads.
void RunScanParts(size_t parts, const std::function<void(size_t)>& part);

}  // namespace jrv
