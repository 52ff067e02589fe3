// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A log entry as one line of JSON Lines. An entry with a packet gives the
// members of `jrvbench read --json` for it (time, direction, source and
// destination where known, hex, fault, then those of `decode --json`; a packet
// from a device is analysed as the server does, as with --device), its
// deviceId and, where its line has one, its verdict; any other entry gives its
// time and text. The time is ISO 8601 with the date, milliseconds and offset
// (2027-01-03T23:14:35.123+00:00): the time of day the entry's stamp shows, on
// the local date of its moment.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "codec/wire_text.h"
#include "ui/log_entry.h"

namespace jrv {

// The object and its line end.
std::string JsonLineOf(const LogEntry& entry, WireEncoding encoding);

// The entry's time as saved, from its moment and its stamp ("hh:mm:ss" or
// "hh:mm:ss.mmmm"; empty: the moment alone).
std::string IsoEntryTime(std::chrono::system_clock::time_point when, std::string_view stamp);

}  // namespace jrv
