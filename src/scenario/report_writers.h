// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The conformance report as a CI reads it: JUnit XML (one test suite per
// device connection, one test case per check) or JSON with the same content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scenario/conformance.h"

namespace jrv {

enum class ReportFormat { JUNIT, JSON };
constexpr int REPORT_FORMAT_VERSION = 1;

std::string JunitReport(const std::vector<ConnectionReport>& reports, std::string_view title);
std::string JsonReport(const std::vector<ConnectionReport>& reports, std::string_view title);

bool AllPassed(const std::vector<ConnectionReport>& reports);

}  // namespace jrv
