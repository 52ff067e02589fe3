// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger's traffic-log entries. The page speaks as one device to one
// server: its entries name the device ID of the last connect request it sent,
// and its packets go to (or come from) the server it sends to.
#pragma once

#include <string_view>

#include "client/log_time.h"
#include "codec/shared_bytes.h"
#include "ui/log_entry.h"

namespace jrv {

// The entry of the text (TrafficLogEntry's form) with the packet, if any, shared
// as it is; from the device: the page sent it; otherwise it came from the server.
LogEntry TrafficEntryOf(const LogTime& time, std::string_view text, SharedBytes packet, CaptureDirection direction,
                        std::string_view server, std::string_view deviceId);

}  // namespace jrv
