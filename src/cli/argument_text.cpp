/*
 * Checks that text is well-formed UTF-8 and applies the check to parsed command-line values.
 * IsValidUtf8 takes one code point per round and accepts empty text. RefuseNonUtf8Values descends
 * into subcommands before looking at an application's own options, and its exception ends the walk
 * at the first bad value.
 */
#include "cli/argument_text.h"

#include <CLI/CLI.hpp>

#include <cstdint>

namespace jrv {

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t length = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its trail bytes are read.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto trail = static_cast<uint8_t>(text[i + k]);
            if ((trail & 0xC0) != 0x80) return false;
            // Each trail byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            point = (point << 6) | (trail & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        constexpr uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it is refused.
        if (point < SMALLEST[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

void RefuseNonUtf8Values(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) RefuseNonUtf8Values(*command);
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& value : option->results()) {
            if (!IsValidUtf8(value)) throw CLI::ValidationError(option->get_name(), "is not valid UTF-8 text");
        }
    }
}

}  // namespace jrv
