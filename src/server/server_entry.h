// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// How an entry of the server's log is made: in one piece, STAMP_SIZE bytes of
// room in front for the "[hh:mm:ss]" stamp the log writes over them when the
// entry is kept (CServerLog::Keep), then its text, then "\r\n". Making needs
// no log, so an entry can be made on any thread (the packet worker's too).
// An entry that shows a large packet may come as its text up to the packet's
// part and a body (entry_body.h) that makes the rest as it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/entry_body.h"

namespace jrv {

constexpr size_t STAMP_SIZE = 10;

// An entry on its way to the log's outputs.
struct ServerEntry {
    ServerEntry() = default;
    ServerEntry(std::string whole) : text(std::move(whole)) {}  // NOLINT(google-explicit-constructor): most are text
    ServerEntry(std::string head, std::shared_ptr<const EntryBody> rest)
        : text(std::move(head)), body(std::move(rest)) {}

    bool IsEmpty() const { return text.empty() && body == nullptr; }

    std::string text;  // the whole entry, or with a body the text before it
    std::shared_ptr<const EntryBody> body;
};

// The entry's whole text, its body made here if it has one.
std::string WholeText(ServerEntry&& entry);

// The entry of a text made apart.
std::string EntryOf(std::string_view text);
// The entry of a device line alone ("<verb><id> [<address>:<port>] -- <what>"), a blank line after it.
std::string DeviceEntry(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                        std::string_view what);

}  // namespace jrv
