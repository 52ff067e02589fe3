// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "dissector/dissector_script.h"

#include "dissector/dissector_tables.h"
#include "dissector/engine_text.h"

namespace jrv {

bool MakeDissectorScript(std::string& script, std::string& error, WireEncoding encoding) {
    script = "-- JRV dissector for Wireshark 3.6 and later, made by `jrvbench dissector`.\n"
             "-- Generated from the program's message tables: do not edit; make it anew.\n";
    if (!AppendDissectorTables(script, error, encoding)) return false;
    script += "\n\n";
    script += ENGINE_TEXT;
    return true;
}

}  // namespace jrv
