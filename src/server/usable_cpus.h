// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// How many CPUs this process may run on: its affinity mask, not the
// machine's count, so that under taskset, a cgroup's cpuset or a container
// the default thread counts are those that can run at once.
#pragma once

#include <cstddef>

namespace jrv {

// At least 1.
size_t UsableCpuCount();

}  // namespace jrv
