// A log entry as one line of JSON Lines. An entry with a packet gives the
// members of `jrvbench read --json` for it (time, direction, source and
// destination where known, hex, fault, then those of `decode --json`; a packet
// from a device is analysed as the server does, as with --device); any other
// entry gives its time and text.
#pragma once

#include <string>

#include "codec/wire_text.h"
#include "ui/log_entry.h"

namespace jrv {

// The object and its line end.
std::string JsonLineOf(const LogEntry& entry, WireEncoding encoding);

}  // namespace jrv
