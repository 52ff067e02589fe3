// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The wire text encoding: how typed UTF-8 text becomes packet bytes and how
// packet bytes become shown text. GBK-compatible (GB18030, so every typed
// character can be encoded) by default; UTF-8 as the other choice.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

enum class WireEncoding { GBK, UTF8 };

constexpr WireEncoding DEFAULT_WIRE_ENCODING = WireEncoding::GBK;

// UTF-8 text to wire bytes. Bytes that are not valid UTF-8, and characters the
// encoding cannot hold, go out as '?': text a user typed is checked with
// FindUnwritable first and refused, never sent altered.
std::string ToWireText(std::string_view utf8, WireEncoding encoding);

// Where the first character of utf8 that the encoding cannot hold begins (a
// byte that begins no UTF-8 sequence counts as one), or npos when all fit.
// GB18030 holds every character but a few private-use ones the C library has
// no form for (U+E78D-U+E796, U+E816-U+E818 and others).
size_t FindUnwritable(std::string_view utf8, WireEncoding encoding);
// The character at the front of utf8 as "U+E78D", or a byte that begins no
// UTF-8 sequence as "0XFF".
std::string CharacterName(std::string_view utf8);

// Wire bytes to UTF-8 text, up to the first zero byte; bytes that do not
// decode become U+FFFD.
std::string FromWireText(std::string_view wire, WireEncoding encoding);

// "gbk" or "utf-8" (letter case ignored, "utf8" accepted); false otherwise.
bool ParseWireEncoding(std::string_view name, WireEncoding& encoding);
std::string_view WireEncodingName(WireEncoding encoding);

}  // namespace jrv
