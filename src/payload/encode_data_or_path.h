// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The data of a "数据/路径" field: a file's content or the text itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/wire_text.h"

namespace jrv {

enum class DataFileRead { NOT_A_FILE, READ, TOO_LONG };

// The whole content of the regular file a data-or-path text names. NOT_A_FILE
// when it names none that can be read (nothing there, a directory, a device, a
// pipe, no permission); TOO_LONG, with data left empty, when the file holds
// more than limit bytes (it is read no further than that).
DataFileRead ReadDataFile(std::string_view path, size_t limit, std::vector<uint8_t>& data);

// When the field names a regular file that can be opened for reading, its
// content read in binary; otherwise (no such file, a directory, a device, a
// pipe, no permission) the field's own text in the wire encoding. False, with
// data left empty, when that is more than limit bytes: a file is read no
// further than that.
bool LoadDataOrPath(std::string_view field, size_t limit, WireEncoding encoding, std::vector<uint8_t>& data);

}  // namespace jrv
