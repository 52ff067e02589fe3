/*
 * Fills the packet fields of a log entry only when there is a packet, and gets a connect request's
 * device ID by running the whole device analysis and keeping that one field.
 */
#include "ui/traffic_log_entry.h"

#include <vector>

#include "analyser/device_analysis.h"
#include "client/traffic_log.h"
#include "codec/message_catalogue.h"

namespace jrv {

LogEntry TrafficEntryOf(const LogTime& time, std::string_view text, std::span<const uint8_t> packet,
                        CaptureDirection direction, std::string_view server, std::string_view deviceId) {
    LogEntry entry;
    entry.text = TrafficLogEntry(time, text);
    entry.deviceId = deviceId;
    if (packet.empty()) return entry;
    entry.packet = SharedBytes::CopyOf(packet);
    // The packet's first byte is its message type; the return above keeps front() off an empty
    // span.
    entry.messageType = packet.front();
    entry.direction = direction;
    (direction == CaptureDirection::FROM_DEVICE ? entry.destination : entry.source) = server;
    return entry;
}

std::string ConnectDeviceIdOf(std::span<const uint8_t> packet, WireEncoding encoding) {
    if (packet.empty() || packet.front() != MSG_CONNECT) return {};
    std::vector<ListingLine> lines;
    DeviceFields fields;
    AnalyseDevicePacketLines(packet, lines, fields, encoding);
    return fields.connectDeviceId;
}

}  // namespace jrv
