/*
 * Finds where in a JSON text a path of keys and indexes leads, turns an offset into a line and
 * column, and writes a path as text. FindJsonPath runs one Scanner over the text and calls Enter
 * once per step. The cursor is the state that links the steps: a successful Enter leaves it at the
 * value found, where the next step begins. The bounds tests stop the scan at the end of the text;
 * they do not validate it.
 */
#include "scenario/json_position.h"

namespace jrv {

namespace {

// A minimal reader over text that cJSON has already accepted.
struct Scanner {
    std::string_view text;
    size_t at = 0;

    void SkipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    }
    // At a '"': the raw content (escapes kept; keys are compared raw).
    std::string_view String() {
        // A backslash skips two characters, so the inner quote of "a\"b" does not end the string.
        // The cursor ends just past the closing quote.
        const size_t start = ++at;
        while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        const std::string_view content = text.substr(start, std::min(at, text.size()) - start);
        ++at;
        return content;
    }
    // Leaves the cursor on the first character after the value. Nested values recurse, so the
    // stack grows with the depth of the text.
    void SkipValue() {
        SkipBlanks();
        if (at >= text.size()) return;
        const char first = text[at];
        if (first == '"') {
            String();
        } else if (first == '{' || first == '[') {
            const char close = first == '{' ? '}' : ']';
            ++at;
            for (;;) {
                SkipBlanks();
                if (at >= text.size() || text[at] == close) break;
                if (first == '{') {
                    // Keys and string values go through String, so a bracket or comma inside
                    // quotes is not taken for structure.
                    String();
                    SkipBlanks();
                    ++at;  // ':'
                }
                SkipValue();
                SkipBlanks();
                if (at < text.size() && text[at] == ',') ++at;
            }
            ++at;
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' ' &&
                   text[at] != '\n' && text[at] != '\r' && text[at] != '\t') {
                ++at;
            }
        }
    }
    // At a value: moves to the step's key or element; false when absent.
    bool Enter(const JsonStep& step, size_t& found) {
        SkipBlanks();
        if (at >= text.size()) return false;
        if (const auto* key = std::get_if<std::string>(&step)) {
            if (text[at] != '{') return false;
            ++at;
            for (;;) {
                SkipBlanks();
                if (at >= text.size() || text[at] != '"') return false;
                // Records the key's opening quote, not its value. In {"a":{"b":1}} the path a, b
                // gives offset 1 and then 6.
                found = at;
                const std::string_view name = String();
                SkipBlanks();
                ++at;  // ':'
                // The first of several equal keys wins. The cursor is past the ':' here, ready for
                // the next step.
                if (name == *key) return true;
                SkipValue();
                SkipBlanks();
                if (at < text.size() && text[at] == ',') ++at;
            }
        }
        if (text[at] != '[') return false;
        ++at;
        for (size_t index = 0;; ++index) {
            SkipBlanks();
            if (at >= text.size() || text[at] == ']') return false;
            found = at;
            // For an element, the recorded place is its first character: index 1 of [10,20] gives
            // offset 4.
            if (index == std::get<size_t>(step)) return true;
            SkipValue();
            SkipBlanks();
            if (at < text.size() && text[at] == ',') ++at;
        }
    }
};

}  // namespace

TextPosition PositionOfOffset(std::string_view text, size_t offset) {
    TextPosition position;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        // Columns count characters, not bytes. UTF-8 continuation bytes have the top bits 10 and
        // are passed over, so a three-byte character adds one column. An offset beyond the text
        // gives the position of its end.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++position.column;  // a character starts here
        }
    }
    return position;
}

size_t FindJsonPath(std::string_view text, const JsonPath& path) {
    Scanner scanner{text};
    size_t found = 0;
    for (const JsonStep& step : path) {
        // An absent step ends the search with the last place recorded, so the caller gets an
        // offset and no sign of failure. An empty path gives 0.
        if (!scanner.Enter(step, found)) return found;
    }
    return found;
}

// Keys are joined by dots and indexes go in brackets without one: "steps", 2, "id" becomes
// steps[2].id.
std::string JsonPathText(const JsonPath& path) {
    std::string text;
    for (const JsonStep& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            if (!text.empty()) text += '.';
            text += *key;
        } else {
            text += '[' + std::to_string(std::get<size_t>(step)) + ']';
        }
    }
    return text;
}

}  // namespace jrv
