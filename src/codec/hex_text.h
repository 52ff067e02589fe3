// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The hexadecimal text of packets: the one form shown ("0X%02X " per byte) and
// the tolerant form read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

// Five characters per byte, "0X%02X ", so the text ends with a blank.
std::string BytesToHexText(std::span<const uint8_t> bytes);
void AppendHexText(std::string& out, std::span<const uint8_t> bytes);
// Writes the text at out without clearing a buffer first: out needs
// HexTextRoom(bytes.size()) bytes, the text and HEX_TEXT_SLACK more (the last
// store is wide); returns the text's end.
inline constexpr size_t HEX_TEXT_SLACK = 3;
constexpr size_t HexTextRoom(size_t byteCount) { return 5 * byteCount + HEX_TEXT_SLACK; }
char* WriteHexText(std::span<const uint8_t> bytes, char* out);

// Blanks, CR, LF and "0X" prefixes (any letter case) are removed in that order;
// what remains must be pairs of hexadecimal digits. Otherwise false with bytes
// left empty. The empty text gives true and no bytes.
// What the translator, the server page and the command line say about a text
// that is not hexadecimal.
inline constexpr char HEX_TEXT_REFUSAL[] = "十六进制字符串不符合规则!";

bool HexTextToBytes(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace jrv
