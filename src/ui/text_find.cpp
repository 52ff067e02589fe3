// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/text_find.h"

#include <algorithm>
#include <string>

namespace jrv {
namespace {

constexpr int64_t CHUNK = int64_t{1} << 16;

// Other bytes pass unchanged, so non-ASCII text has to match exactly.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Searched in pieces that overlap by the needle's length, so no match is cut.
int64_t FindBetween(const CRowSource& source, std::string_view needle, int64_t from, int64_t to) {
    const auto length = static_cast<int64_t>(needle.size());
    for (int64_t start = from; start + length <= to; start += CHUNK) {
        // With a 3-byte needle the first piece is bytes 0 to 65537 and the next starts at 65536,
        // so a match at 65535 is whole in the first.
        const int64_t end = std::min(to, start + CHUNK + length - 1);
        const std::string piece = source.TextBetween(start, end);
        const auto found = std::search(piece.begin(), piece.end(), needle.begin(), needle.end(),
                                       [](char a, char b) { return Folded(a) == Folded(b); });
        if (found != piece.end()) return start + (found - piece.begin());
    }
    return NOT_FOUND;
}

// The last match inside [from, to), searched from the end in the same overlapping pieces.
int64_t FindLastBetween(const CRowSource& source, std::string_view needle, int64_t from, int64_t to) {
    const auto length = static_cast<int64_t>(needle.size());
    for (int64_t end = to; end - from >= length;) {
        const int64_t start = std::max(from, end - CHUNK - length + 1);
        const std::string piece = source.TextBetween(start, end);
        const auto found = std::find_end(piece.begin(), piece.end(), needle.begin(), needle.end(),
                                         [](char a, char b) { return Folded(a) == Folded(b); });
        if (found != piece.end()) return start + (found - piece.begin());
        if (start == from) break;
        // Matches at start or later are ruled out; this end admits those beginning up to start -
        // 1.
        end = start + length - 1;
    }
    return NOT_FOUND;
}

}  // namespace

int64_t FindBackInRows(const CRowSource& source, std::string_view needle, int64_t before) {
    if (needle.empty()) return NOT_FOUND;
    const int64_t size = source.TextSize();
    before = std::clamp<int64_t>(before, 0, size);
    // With before 10 and a 3-byte needle the range ends at 12, so the last start tried is 9.
    const int64_t found =
        FindLastBetween(source, needle, 0, std::min(size, before + static_cast<int64_t>(needle.size()) - 1));
    if (found != NOT_FOUND) return found;
    return FindLastBetween(source, needle, before, size);
}

int64_t FindInRows(const CRowSource& source, std::string_view needle, int64_t from) {
    if (needle.empty()) return NOT_FOUND;
    const int64_t size = source.TextSize();
    from = std::clamp<int64_t>(from, 0, size);
    const int64_t found = FindBetween(source, needle, from, size);
    if (found != NOT_FOUND) return found;
    // The wrapped search likewise admits matches that begin before `from` and run across it.
    return FindBetween(source, needle, 0, std::min(size, from + static_cast<int64_t>(needle.size()) - 1));
}

}  // namespace jrv
