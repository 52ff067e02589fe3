// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading a whole input that a command line names: a file, or "-" for
// standard input. Refused early: a directory, a read error, more than a limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jrv {

inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

// Reads all of path ("-": standard input) into text. False, with a message in
// error naming what was read, for a missing or unreadable file, a directory,
// a read error, or more than limit bytes (a file is refused by its size, a
// stream as soon as it passes the limit).
bool ReadWholeInput(std::string_view path, size_t limit, std::string& text, std::string& error);

}  // namespace jrv
