// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "serve/serve_metrics.h"

#include <memory>
#include <string>

#include "codec/message_descriptors.h"

namespace jrv {
namespace {

// The message type as the descriptors name it: ASCII, as label values are by custom.
std::string_view PacketKindName(size_t kind) {
    if (kind >= MESSAGE_TYPES.size()) return "unknown";
    const MessageDescriptor* message = FindMessageDescriptor(MESSAGE_TYPES[kind].type);
    return message != nullptr ? message->name : "unknown";
}

}  // namespace

void AddServeMetrics(CMetricsRegistry& registry, const CSimulatedServer& server, const CLogWriter& output) {
    // One reading a scrape, so that its figures agree with each other.
    const auto taken = std::make_shared<ServerFigures>();
    registry.OnScrape([taken, &server] { *taken = server.Figures(); });
    using Figure = uint64_t ServerFigures::*;
    const auto one = [taken](Figure figure) {
        return [taken, figure](std::vector<MetricSample>& samples) {
            samples.push_back({{}, static_cast<double>((*taken).*figure)});
        };
    };
    registry.AddCounter("jrvbench_serve_packets_received_total", "Packets received from devices, by message type",
                        [taken](std::vector<MetricSample>& samples) {
                            for (size_t kind = 0; kind < COUNTED_PACKET_KINDS; ++kind) {
                                samples.push_back({MetricLabel("type", PacketKindName(kind)),
                                                   static_cast<double>(taken->packets[kind])});
                            }
                        });
    registry.AddCounter("jrvbench_serve_answers_total", "Connect, ping and save-data answers sent",
                        one(&ServerFigures::answers));
    registry.AddCounter("jrvbench_serve_answers_dropped_total",
                        "Answers not sent: what waited for the device was full", one(&ServerFigures::answersDropped));
    registry.AddCounter("jrvbench_serve_connect_refusals_total", "Connect requests answered with a refusal",
                        one(&ServerFigures::connectRefusals));
    registry.AddCounter("jrvbench_serve_connections_refused_total",
                        "Connections closed at once, beyond the device or open-file limit",
                        one(&ServerFigures::connectionsRefused));
    registry.AddCounter("jrvbench_serve_devices_closed_total", "Connections the server closed",
                        one(&ServerFigures::closes));
    registry.AddCounter("jrvbench_serve_commands_pushed_total", "Command requests pushed to devices",
                        one(&ServerFigures::commands));
    registry.AddCounter("jrvbench_serve_received_bytes_total", "Bytes received from devices",
                        one(&ServerFigures::bytesReceived));
    registry.AddCounter("jrvbench_serve_sent_bytes_total", "Bytes sent to devices", one(&ServerFigures::bytesSent));
    registry.AddCounter("jrvbench_serve_log_entries_lost_total",
                        "Log entries dropped because standard output did not take them",
                        [&output](std::vector<MetricSample>& samples) {
                            samples.push_back({{}, static_cast<double>(output.Lost())});
                        });
    registry.AddGauge("jrvbench_serve_connections", "Device connections open now", one(&ServerFigures::connections));
    registry.AddGauge("jrvbench_serve_pending_bytes", "Bytes held for packets not yet whole",
                      one(&ServerFigures::pendingBytes));
}

}  // namespace jrv
