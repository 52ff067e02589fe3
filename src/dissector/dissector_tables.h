// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The data half of the generated dissector: the codec's descriptors and the
// analyser's labels, value texts and fault wording as one Lua table.
#pragma once

#include <string>

#include "codec/wire_text.h"

namespace jrv {

// Appends `local T = {...}` to out, encoding the default of the text encoding
// preference; false with error set when the analyser's wording cannot be taken
// (a probe that no longer renders as expected).
bool AppendDissectorTables(std::string& out, std::string& error, WireEncoding encoding);

}  // namespace jrv
