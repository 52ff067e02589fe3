// Where a field stands in a JSON text: cJSON keeps no positions, so a refusal
// that names a field finds it again in the text it was read from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jrv {

// One step of a field's path: an object key or an array index.
using JsonStep = std::variant<std::string, size_t>;
using JsonPath = std::vector<JsonStep>;

struct TextPosition {
    int line = 1;    // from 1
    int column = 1;  // from 1, in characters
};

TextPosition PositionOfOffset(std::string_view text, size_t offset);

// The offset of the path's last key (or of the element, for an index) in a
// text that parses; the start of the text when it is not found.
size_t FindJsonPath(std::string_view text, const JsonPath& path);

// "rules[2].action.kind"
std::string JsonPathText(const JsonPath& path);

}  // namespace jrv
