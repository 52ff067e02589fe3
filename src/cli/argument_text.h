// Command-line arguments must be UTF-8 text: every text the program shows or
// encodes is taken as UTF-8, and a GBK terminal's bytes would silently become
// replacement characters.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

bool IsValidUtf8(std::string_view text);

// Empty when every argument is UTF-8; otherwise what the first bad one is,
// for the message: the option it belongs to ("--data") or "argument N".
std::string FindNonUtf8Argument(int argc, const char* const* argv);

}  // namespace jrv
