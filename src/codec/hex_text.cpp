#include "codec/hex_text.h"

#include <array>
#include <cstring>

namespace jrv {
namespace {

// "0XHH " of every byte value, padded to eight bytes for one store per byte.
constexpr auto HEX_GROUPS = [] {
    std::array<std::array<char, 8>, 256> groups{};
    constexpr char DIGITS[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) groups[b] = {'0', 'X', DIGITS[b >> 4], DIGITS[b & 15], ' ', 0, 0, 0};
    return groups;
}();

constexpr uint8_t SKIP = 0x10;   // removed before anything else: blank, CR, LF
constexpr uint8_t OTHER = 0x20;  // neither a digit nor removable
constexpr auto CHAR_CLASS = [] {
    std::array<uint8_t, 256> table{};
    table.fill(OTHER);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
    table[' '] = table['\r'] = table['\n'] = SKIP;
    return table;
}();

inline uint8_t ClassOf(char c) { return CHAR_CLASS[static_cast<unsigned char>(c)]; }
inline bool IsX(char c) { return c == 'X' || c == 'x'; }

}  // namespace

void AppendHexText(std::string& out, std::span<const uint8_t> bytes) {
    const size_t start = out.size();
    out.resize(start + bytes.size() * 5 + 3);  // 3 bytes of slack for the last 8-byte store
    char* p = out.data() + start;
    for (uint8_t b : bytes) {
        std::memcpy(p, HEX_GROUPS[b].data(), 8);
        p += 5;
    }
    out.resize(start + bytes.size() * 5);
}

std::string BytesToHexText(std::span<const uint8_t> bytes) {
    std::string text;
    AppendHexText(text, bytes);
    return text;
}

bool HexTextToBytes(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 2);
    const char* p = text.data();
    const char* const end = p + text.size();
    int high = -1;  // a digit waiting for its partner
    auto digit = [&](uint8_t value) {
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    };
    // Next character after p that survives the removal of blanks, CR and LF.
    auto nextKept = [&](const char* q) {
        while (q < end && ClassOf(*q) == SKIP) ++q;
        return q;
    };
    while (p < end) {
        // The common shape "0XHH " in one step; the second digit must not be a
        // '0' that starts a further "0X", which the general path handles.
        if (high < 0 && end - p >= 5 && p[0] == '0' && IsX(p[1]) && p[4] == ' ') {
            const uint8_t h = ClassOf(p[2]), l = ClassOf(p[3]);
            const bool prefixFollows = p[3] == '0' && [&] {
                const char* after = nextKept(p + 4);
                return after < end && IsX(*after);
            }();
            if (h < 16 && l < 16 && !prefixFollows) {
                bytes.push_back(static_cast<uint8_t>(h << 4 | l));
                p += 5;
                continue;
            }
        }
        const uint8_t cls = ClassOf(*p);
        if (cls == SKIP) {
            ++p;
        } else if (*p == '0') {
            const char* q = nextKept(p + 1);
            if (q < end && IsX(*q)) {
                p = q + 1;  // a "0X" prefix, once the blanks between are gone
            } else {
                digit(0);
                ++p;
            }
        } else if (cls < 16) {
            digit(cls);
            ++p;
        } else {
            bytes.clear();
            return false;
        }
    }
    if (high >= 0) {
        bytes.clear();
        return false;
    }
    return true;
}

}  // namespace jrv
