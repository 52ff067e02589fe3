// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading a scenario file. A text that does not parse, names a field the
// format does not have or gives a value out of range is refused with the
// line and column and the field, and nothing of it is used.
#pragma once

#include <string>
#include <string_view>

#include "codec/wire_text.h"
#include "scenario/scenario.h"

namespace jrv {

struct ScenarioRefusal {
    int line = 0;  // 0: nothing refused
    int column = 0;
    std::string field;  // its path, as "rules[0].action.kind"; empty for the whole text
    std::string reason;
};

// baseDir: the scenario's folder, where a push action's file path starts; a
// file outside it is refused unless allowFiles (push_files.h), and then
// listed in the scenario's filesOutside.
// Gives the refusal (line 0 when the scenario was read).
ScenarioRefusal ReadScenario(std::string_view text, std::string_view baseDir, Scenario& scenario,
                             WireEncoding encoding = DEFAULT_WIRE_ENCODING, bool allowFiles = false);

// The file itself; one that cannot be read is refused at line 1, column 1.
ScenarioRefusal ReadScenarioFile(const std::string& path, Scenario& scenario,
                                 WireEncoding encoding = DEFAULT_WIRE_ENCODING, bool allowFiles = false);

// "<file>:<line>:<column>: <field>: <reason>"
std::string RefusalText(std::string_view file, const ScenarioRefusal& refusal);

}  // namespace jrv
