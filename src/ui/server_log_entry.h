// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server's log entries as the server page keeps them: the text the server
// wrote, with the device, the direction and the packet it names.
#pragma once

#include <string>

#include "server/log_facts.h"
#include "ui/log_entry.h"

namespace jrv {

// As the server handed it over: the facts taken as they are, the packet shared.
LogEntry ServerLogEntryOf(std::string text, ServerLogFacts&& facts);

// Read back from the text alone, from the line the server builds
// ("<verb><id> [<address>:<port>] -- <what>", then the packet's hex text or
// its listing), for text that comes without its facts. A listing gives the
// message type but not the packet.
LogEntry ServerLogEntryOf(std::string text);

}  // namespace jrv
