/*
 * Copies text byte by byte and writes control characters as visible escapes, leaving other bytes
 * as they are.
 */
#include "server/shown_text.h"

#include <cstdint>

namespace jrv {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Bytes from 0x80 up count as plain, so UTF-8 characters pass whole; 0x7F is the delete character.
bool IsPlain(uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }

}  // namespace

void AppendShownText(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // C1 controls, as UTF-8: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<uint8_t>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out.append("\\u00").push_back(HEX_DIGITS[next >> 4]);
                out.push_back(HEX_DIGITS[next & 0x0F]);
                ++i;
                continue;
            }
        }
        if (IsPlain(byte)) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        switch (byte) {
            case '\r': out.append("\\r"); break;
            case '\n': out.append("\\n"); break;
            case '\t': out.append("\\t"); break;
            default:
                out.append("\\x").push_back(HEX_DIGITS[byte >> 4]);
                out.push_back(HEX_DIGITS[byte & 0x0F]);
        }
    }
}

std::string ShownText(std::string_view text) {
    std::string out;
    // Enough when nothing is escaped; each escape makes the string longer.
    out.reserve(text.size());
    AppendShownText(out, text);
    return out;
}

}  // namespace jrv
