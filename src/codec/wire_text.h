// The wire text encoding: how typed UTF-8 text becomes packet bytes and how
// packet bytes become shown text. GBK-compatible (GB18030, so every typed
// character can be encoded) by default; UTF-8 as the other choice.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

enum class WireEncoding { GBK, UTF8 };

constexpr WireEncoding DEFAULT_WIRE_ENCODING = WireEncoding::GBK;

// UTF-8 text to wire bytes. Bytes that are not valid UTF-8 go out as '?'.
std::string ToWireText(std::string_view utf8, WireEncoding encoding);

// Wire bytes to UTF-8 text, up to the first zero byte; bytes that do not
// decode become U+FFFD.
std::string FromWireText(std::string_view wire, WireEncoding encoding);

// "gbk" or "utf-8" (letter case ignored, "utf8" accepted); false otherwise.
bool ParseWireEncoding(std::string_view name, WireEncoding& encoding);
std::string_view WireEncodingName(WireEncoding encoding);

}  // namespace jrv
