// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Where each byte of a hexadecimal text stands in the text, read by the same
// rule as the conversion (blanks, CR, LF and "0X" prefixes go; digits pair up),
// so the translator can link listing lines and the characters typed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace jrv {

struct HexPositions {
    std::vector<uint32_t> highDigit;  // where each byte's text begins: its "0X", or else its first digit
    std::vector<uint32_t> lowDigit;   // and of its second
    // The first character at fault, -1 when the text converts: a character that
    // is no digit, or the digit left without a partner at the end.
    int64_t faultAt = -1;
};

HexPositions ReadHexPositions(std::string_view text);
// Only the fault: the same reading without keeping the places.
int64_t FirstHexFault(std::string_view text);

// The characters [from, to) of the bytes [first, end) (empty when there are none).
struct TextRange {
    int64_t from = 0;
    int64_t to = 0;
};
TextRange CharactersOfBytes(const HexPositions& positions, uint32_t first, uint32_t end);
// The byte whose digits hold the text offset, or the nearest before it; -1 for none.
int64_t ByteAtCharacter(const HexPositions& positions, int64_t offset);

}  // namespace jrv
