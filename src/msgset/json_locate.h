// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Where a member or element stands in a JSON text, for refusals that name a
// line and a column. cJSON keeps no positions, so the text is scanned again.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jrv {

// A member name or an element index.
using JsonStep = std::variant<std::string, size_t>;
using JsonPath = std::vector<JsonStep>;

struct TextPosition {
    int line = 1;
    int column = 1;  // in characters, from 1
};

// The position of the byte at offset in text.
TextPosition PositionOfOffset(std::string_view text, size_t offset);

// The start of the value at path in a text that parses as JSON; for a path
// that goes further than the text, the start of the deepest value it reaches.
// A member name that stands more than once in its object is found at its
// occurrence-th place (from 0) when it is the path's last step.
TextPosition LocateJsonValue(std::string_view text, const JsonPath& path, size_t occurrence = 0);

// The offset of the first byte that is not part of valid UTF-8, or npos.
size_t FindInvalidUtf8(std::string_view text);

}  // namespace jrv
