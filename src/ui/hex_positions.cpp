// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/hex_positions.h"

#include <algorithm>

namespace jrv {
namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\r' || c == '\n'; }
bool IsX(char c) { return c == 'X' || c == 'x'; }
bool IsDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

namespace {

// Calls pair(high, low) for each byte's two digits; gives the fault offset or -1.
// Calls pair(high, low) for each byte's two digits, high being where the byte's
// text begins (its "0X" when one stands right before it); gives the fault offset or -1.
template <typename Pair>
int64_t ReadDigits(std::string_view text, Pair pair) {
    int64_t waiting = -1;       // where a first digit's byte begins, waiting for its partner
    int64_t waitingDigit = -1;  // and that digit
    size_t prefixAt = 0, prefixEnd = SIZE_MAX;  // the last "0X" prefix read
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (IsSkipped(c)) continue;
        if (c == '0') {
            size_t next = at + 1;
            while (next < text.size() && IsSkipped(text[next])) ++next;
            if (next < text.size() && IsX(text[next])) {  // a "0X" prefix, blanks between or not
                prefixAt = at;
                prefixEnd = next + 1;
                at = next;
                continue;
            }
        }
        if (!IsDigit(c)) return static_cast<int64_t>(at);
        if (waiting < 0) {
            waiting = static_cast<int64_t>(at == prefixEnd ? prefixAt : at);
            waitingDigit = static_cast<int64_t>(at);
        } else {
            pair(static_cast<uint32_t>(waiting), static_cast<uint32_t>(at));
            waiting = waitingDigit = -1;
        }
    }
    return waitingDigit;
}

}  // namespace

HexPositions ReadHexPositions(std::string_view text) {
    HexPositions positions;
    positions.highDigit.reserve(text.size() / 3);
    positions.lowDigit.reserve(text.size() / 3);
    positions.faultAt = ReadDigits(text, [&](uint32_t high, uint32_t low) {
        positions.highDigit.push_back(high);
        positions.lowDigit.push_back(low);
    });
    return positions;
}

int64_t FirstHexFault(std::string_view text) {
    return ReadDigits(text, [](uint32_t, uint32_t) {});
}

TextRange CharactersOfBytes(const HexPositions& positions, uint32_t first, uint32_t end) {
    end = std::min<uint32_t>(end, static_cast<uint32_t>(positions.highDigit.size()));
    if (first >= end) return {};
    return {positions.highDigit[first], static_cast<int64_t>(positions.lowDigit[end - 1]) + 1};
}

int64_t ByteAtCharacter(const HexPositions& positions, int64_t offset) {
    const auto& highs = positions.highDigit;
    const auto after = std::upper_bound(highs.begin(), highs.end(), offset,
                                        [](int64_t value, uint32_t high) { return value < static_cast<int64_t>(high); });
    if (after == highs.begin()) return highs.empty() ? -1 : 0;
    return static_cast<int64_t>(after - highs.begin()) - 1;
}

}  // namespace jrv
