// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Texts the listing builds around its values, taken from the analyser by
// rendering lines and documents made for the purpose: the dissector words its
// faults exactly as the listing does without a copy of any text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jrv {

// An error note's text around its label and value (see LineErrorText).
struct ErrorTemplates {
    std::string missingBefore, missingAfter;              // "缺失" label
    std::string mustBeBefore, mustBeMiddle, mustBeAfter;  // label "必须为" value
    std::string wrongBefore, wrongAfter;                  // "错误" (value, else label)
    std::string leftoverBefore, leftoverAfter;            // around the surplus bytes' hex text
    std::string hexByteFormat;                            // printf format of one byte of hex text
};

// A JSON form's failure as its validator words it.
struct JsonFailure {
    uint8_t dataType;
    std::string key;  // the engine's name for the failure
    std::string detail;
};

// False with error set when a probe does not render as the analyser should.
bool ProbeErrorTemplates(ErrorTemplates& templates, std::string& error);
bool ProbeJsonFailures(std::vector<JsonFailure>& failures, std::string& error);

}  // namespace jrv
