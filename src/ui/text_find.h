// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Finding a text in a CRowSource, which may be far too long to copy whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/text_rows.h"

namespace jrv {

constexpr int64_t NOT_FOUND = -1;

// The offset of the first match of `needle` at or after `from`, going on from
// the start of the text after its end; ASCII letters match either case.
int64_t FindInRows(const CRowSource& source, std::string_view needle, int64_t from);
// The offset of the last match that starts before `before`, going on from the
// end of the text before the start; letters fold as above.
int64_t FindBackInRows(const CRowSource& source, std::string_view needle, int64_t before);

}  // namespace jrv
