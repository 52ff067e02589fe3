// Reading a whole input that a command line names: a file, or "-" for
// standard input. Refused early: a directory, a read error, more than a limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jrv {

inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

// The largest packet the command line reads as hex text (the default packet
// bound of the client and the server), and the longest hex text it can have:
// "0XAB" and a CR LF per byte.
constexpr size_t MAX_INPUT_PACKET = size_t{16} << 20;
constexpr size_t MAX_HEX_INPUT = 6 * MAX_INPUT_PACKET;

// Reads all of path ("-": standard input) into text. False, with a message in
// error naming what was read, for a missing or unreadable file, a directory,
// a read error, or more than limit bytes (a file is refused by its size, a
// stream as soon as it passes the limit).
bool ReadWholeInput(std::string_view path, size_t limit, std::string& text, std::string& error);

}  // namespace jrv
