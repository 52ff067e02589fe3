// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The Wireshark Lua dissector of JRV, made from the codec's descriptors and the
// analyser's wording: the tables they give, then the engine that reads by them.
#pragma once

#include <string>
#include <string_view>

#include "codec/wire_text.h"

namespace jrv {

// The file name Wireshark is given, in its plugin folder.
inline constexpr std::string_view DISSECTOR_FILE_NAME = "jrv.lua";

// The whole Lua file, its text encoding preference set to encoding by default;
// false with error set when the tables cannot be made.
bool MakeDissectorScript(std::string& script, std::string& error, WireEncoding encoding = DEFAULT_WIRE_ENCODING);

}  // namespace jrv
