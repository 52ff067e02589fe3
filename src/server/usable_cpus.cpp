// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/usable_cpus.h"

#include <sched.h>

#include <cerrno>
#include <memory>

namespace jrv {
namespace {

// Machines with more CPUs than a cpu_set_t holds need a larger mask; past this, none is tried.
constexpr size_t MAX_CPUS = size_t{1} << 16;

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

}  // namespace

size_t UsableCpuCount() {
    for (size_t cpus = CPU_SETSIZE; cpus <= MAX_CPUS; cpus *= 2) {
        const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
        if (!set) break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set.get());
        if (sched_getaffinity(0, bytes, set.get()) == 0) {
            const int count = CPU_COUNT_S(bytes, set.get());
            return count > 0 ? static_cast<size_t>(count) : 1;
        }
        if (errno != EINVAL) break;  // EINVAL: the mask is too small for the kernel's
    }
    return 1;
}

}  // namespace jrv
