// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a page shows of one accepted device beside its table row.
#pragma once

#include <cstdint>
#include <string>

namespace jrv {

struct DeviceStats {
    std::string addressText;  // the row's key
    int64_t connectedAt = 0;  // seconds since 1970
    int64_t lastActivity = 0;
    uint64_t packets = 0;
};

}  // namespace jrv
