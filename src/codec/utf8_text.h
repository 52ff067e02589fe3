// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The one rule of valid UTF-8: shortest forms only, no surrogates, nothing
// past U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace jrv {

// The length (1 to 4) of the valid UTF-8 sequence at the front of text; 0 when
// none begins there or text is empty.
size_t Utf8SequenceLength(std::string_view text);

// The offset of the first byte that begins no valid sequence, or npos when the
// whole text is valid UTF-8.
size_t FirstInvalidUtf8(std::string_view text);

}  // namespace jrv
