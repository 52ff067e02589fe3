// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Whether a connection speaks JRV, told by its client's first bytes: a JRV
// client opens with a connect request, whose first field is the protocol name.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

// True when bytes begin with a connect request's type, a remaining length and
// the protocol name "JRV" as its string field; false for anything shorter.
bool StartsWithConnectRequest(std::span<const uint8_t> bytes);

}  // namespace jrv
