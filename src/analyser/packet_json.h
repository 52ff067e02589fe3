// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The JSON form of a packet: the one writer of `decode --json`, of `read
// --json` (one object per packet of a capture) and of the window's saved logs
// (JSON Lines). Written straight into text (cJSON's compact form and
// escaping), since `read` prints it for every packet of a capture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analyser/packet_analysis.h"

namespace jrv {

// What read --json and a saved log tell of a packet besides its analysis;
// decode --json tells none of it. A member not given is left out.
struct PacketJsonFacts {
    std::optional<uint64_t> number{};  // its place in a capture, from 1
    std::optional<std::string_view> time{};
    std::optional<uint32_t> stream{};  // the capture's connection
    // A packet that went somewhere: its direction, source and destination
    // (each left out when empty), hex text and fault come before the analysis.
    std::optional<std::string_view> direction{};
    std::string_view source{};
    std::string_view destination{};
    std::string_view hex{};
    // A saved log's entry: the device it names and its verdict (the line's
    // text after " -- "), after the hex text and fault.
    std::optional<std::string_view> deviceId{};
    std::optional<std::string_view> verdict{};
    // read --device: what the server logs for it, after the analysis; null
    // (nullopt) once the server has closed the device.
    bool withResultText{};
    std::optional<std::string_view> resultText{};
};

// Appends the object and its line end: the facts, then lines (first, last:
// null for the 无 form, kind, label, value, error), text (listing, rendered
// from the analysis) and, for the device side, the result code and the fields
// the server reads, then resultText where asked for.
void AppendPacketJson(std::string& out, std::span<const uint8_t> packet, const PacketJsonFacts& facts,
                      const PacketAnalysis& analysis, const std::string& listing);

// `"name":`, after a comma unless it is the first member.
void AppendJsonName(std::string& out, std::string_view name, bool first = false);
// The text quoted, with cJSON's escapes.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace jrv
