// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The Lua engine (jrv_engine.lua), built into the library as text.
#pragma once

#include <string_view>

namespace jrv {

extern const std::string_view ENGINE_TEXT;

}  // namespace jrv
