// How an entry of the server's log is made: in one piece, STAMP_SIZE bytes of
// room in front for the "[hh:mm:ss]" stamp the log writes over them when the
// entry is kept (CServerLog::Keep), then its text, then "\r\n". Making needs
// no log, so an entry can be made on any thread (the packet worker's too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jrv {

constexpr size_t STAMP_SIZE = 10;

// The entry of a text made apart.
std::string EntryOf(std::string_view text);
// The entry of a device line alone ("<verb><id> [<address>:<port>] -- <what>"), a blank line after it.
std::string DeviceEntry(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                        std::string_view what);

}  // namespace jrv
