// The server's log entries as the server page keeps them: the text the server
// wrote, with the device, the direction and the packet it names taken from
// the line the server builds ("<verb><id> [<address>:<port>] -- <what>",
// then the packet's hex text or its listing).
#pragma once

#include <string>

#include "ui/log_entry.h"

namespace jrv {

LogEntry ServerLogEntryOf(std::string text);

}  // namespace jrv
