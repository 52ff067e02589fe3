// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Text a device supplies (its ID, a destination ID) as it is shown in a log
// line or a table row: characters that are not seen as themselves are
// escaped, so such text can never end a line, forge an entry, steer a
// terminal or turn what follows it around. The ASCII controls become \r, \n,
// \t or \x1B; the C1 controls, the format characters (Unicode category Cf:
// bidirectional overrides and isolates, zero-width characters, the byte order
// mark, ...) and the line and paragraph separators U+2028 and U+2029 become
// \u0085, \u202E (\U000E0001 past U+FFFF). Everything else is kept as it is,
// bytes that are no UTF-8 too. JSON forms carry the exact text instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jrv {

std::string ShownText(std::string_view text);
void AppendShownText(std::string& out, std::string_view text);

// The UTF-8 length of the character at text[at] when it is one beyond ASCII
// that is shown escaped (its code point in codePoint); 0 otherwise.
size_t EscapedCharacterAt(std::string_view text, size_t at, char32_t& codePoint);
// Its escape: \u and four hex digits, or \U and eight past U+FFFF.
void AppendCodePointEscape(std::string& out, char32_t codePoint);

}  // namespace jrv
