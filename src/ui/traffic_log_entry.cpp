// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/traffic_log_entry.h"

#include "client/traffic_log.h"

namespace jrv {

// Builds a log entry from the text, the device ID and an optional packet. Without packet bytes it
// returns early, so message type, direction, source and destination keep LogEntry's defaults.
LogEntry TrafficEntryOf(const LogTime& time, std::string_view text, SharedBytes packet, CaptureDirection direction,
                        std::string_view server, std::string_view deviceId) {
    LogEntry entry;
    entry.text = TrafficLogEntry(time, text);
    entry.deviceId = deviceId;
    if (packet.empty()) return entry;
    // Read before the move below, which may leave `packet` empty.
    entry.messageType = packet.front();
    entry.packet = std::move(packet);
    entry.direction = direction;
    (direction == CaptureDirection::FROM_DEVICE ? entry.destination : entry.source) = server;
    return entry;
}

}  // namespace jrv
