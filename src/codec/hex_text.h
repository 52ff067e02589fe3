// The hexadecimal text of packets: the one form shown ("0X%02X " per byte) and
// the tolerant form read back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

// Five characters per byte, "0X%02X ", so the text ends with a blank.
std::string BytesToHexText(std::span<const uint8_t> bytes);
void AppendHexText(std::string& out, std::span<const uint8_t> bytes);

// Blanks, CR, LF and "0X" prefixes (any letter case) are removed in that order;
// what remains must be pairs of hexadecimal digits. Otherwise false with bytes
// left empty. The empty text gives true and no bytes.
bool HexTextToBytes(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace jrv
