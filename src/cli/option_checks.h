// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Checks shared by the subcommands' options, so each refuses the same way
// (a wrong command line, exit 2).
#pragma once

#include <string>
#include <vector>

namespace CLI {
class Validator;
}

namespace jrv {

constexpr double SECONDS_PER_DAY = 86400;

// A finite number of seconds from 0 to a day ("1e10", "nan" and "inf" are not).
const CLI::Validator& SecondsUpToADay();
// The same, above 0.
const CLI::Validator& PositiveSecondsUpToADay();
// A TCP port to connect to: 1 to 65535.
const CLI::Validator& RemotePort();

// "[::1]" names the address ::1, as in a URL; other host texts stay.
std::string HostWithoutBrackets(const std::string& host);

// The packets of text, one per line: blank lines are skipped, a CR before the
// line end is dropped.
std::vector<std::string> SplitPacketLines(const std::string& text);

}  // namespace jrv
