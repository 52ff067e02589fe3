// The data of a "数据/路径" field: a file's content or the text itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/wire_text.h"

namespace jrv {

// When the field names a regular file that can be opened for reading, its
// content read in binary; otherwise (no such file, a directory, a device, a
// pipe, no permission) the field's own text in the wire encoding. False, with
// data left empty, when that is more than limit bytes: a file is read no
// further than that.
bool LoadDataOrPath(std::string_view field, size_t limit, WireEncoding encoding, std::vector<uint8_t>& data);

}  // namespace jrv
