// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/json_locate.h"

#include <cstdint>

#include "codec/utf8_text.h"

namespace jrv {
namespace {

// Walks a text that is known to parse, so it checks nothing it need not.
class CJsonScanner {
public:
    CJsonScanner(std::string_view text, size_t occurrence) : text_(text), occurrence_(occurrence) {}

    // Goes into the value at pos_ along path; pos_ ends at the deepest value reached.
    void Follow(const JsonPath& path, size_t depth) {
        SkipBlanks();
        if (depth == path.size() || pos_ >= text_.size()) return;
        const size_t start = pos_;
        if (text_[pos_] == '{' && std::holds_alternative<std::string>(path[depth])) {
            const std::string& wanted = std::get<std::string>(path[depth]);
            // The occurrence counts for the last key of the path alone; earlier keys take their
            // first match. With occurrence 1 and the path "a", the text {"a":1,"a":2} lowers skip
            // from 1 to 0 at the first key and follows the second, ending at offset 11.
            size_t skip = depth + 1 == path.size() ? occurrence_ : 0;
            ++pos_;
            for (SkipBlanks(); pos_ < text_.size() && text_[pos_] == '"';) {
                const std::string_view key = ReadStringBody();
                SkipBlanks();
                ++pos_;  // ':'
                if (key == wanted && skip-- == 0) return Follow(path, depth + 1);
                SkipValue();
                if (!NextItem()) break;
            }
        } else if (text_[pos_] == '[' && std::holds_alternative<size_t>(path[depth])) {
            const size_t wanted = std::get<size_t>(path[depth]);
            ++pos_;
            SkipBlanks();
            for (size_t index = 0; pos_ < text_.size() && text_[pos_] != ']'; ++index) {
                if (index == wanted) return Follow(path, depth + 1);
                SkipValue();
                if (!NextItem()) break;
            }
        }
        // Nothing matched, or the value is of another kind than the path step, so the cursor
        // returns to the value itself. For the path "a", "b" in {"a":{}} that is offset 5, the
        // inner brace.
        pos_ = start;
    }

    size_t Offset() const { return pos_; }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // After a member or element: true past a ',', false at the closing bracket.
    bool NextItem() {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            SkipBlanks();
            return true;
        }
        return false;
    }

    // At the opening quote; the raw body, escapes left as written (keys here are plain).
    std::string_view ReadStringBody() {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. The cursor ends past the closing quote.
        const size_t begin = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
        const std::string_view body = text_.substr(begin, pos_ - begin);
        ++pos_;
        return body;
    }

    void SkipValue() {
        SkipBlanks();
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (c == '"') {
            ReadStringBody();
        } else if (c == '{' || c == '[') {
            // One counter serves both kinds of bracket, since a text that parses has them paired.
            // Strings are passed whole, so brackets inside them do not count.
            int depth = 0;
            do {
                if (text_[pos_] == '"') {
                    ReadStringBody();
                    continue;
                }
                if (text_[pos_] == '{' || text_[pos_] == '[') ++depth;
                if (text_[pos_] == '}' || text_[pos_] == ']') --depth;
                ++pos_;
            } while (depth > 0 && pos_ < text_.size());
        } else {
            // A number, true, false or null ends at a comma, bracket or blank, which is left for
            // NextItem to look at.
            while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ']' &&
                   text_[pos_] != ' ' && text_[pos_] != '\n' && text_[pos_] != '\r' && text_[pos_] != '\t')
                ++pos_;
        }
    }

    std::string_view text_;
    size_t occurrence_;
    size_t pos_ = 0;
};

}  // namespace

TextPosition PositionOfOffset(std::string_view text, size_t offset) {
    TextPosition position;
    // An offset past the end gives the position of the end of the text.
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes are passed over, so columns count characters: a two-byte
            // letter moves the column by one.
            ++position.column;
        }
    }
    return position;
}

TextPosition LocateJsonValue(std::string_view text, const JsonPath& path, size_t occurrence) {
    CJsonScanner scanner(text, occurrence);
    scanner.Follow(path, 0);
    return PositionOfOffset(text, scanner.Offset());
}

size_t FindInvalidUtf8(std::string_view text) { return FirstInvalidUtf8(text); }

}  // namespace jrv
