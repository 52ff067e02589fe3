// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The listing of a log entry's packet, as a saved log and the text filter read
// it: a packet from a device analysed as the server does, any other in full.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analyser/packet_analysis.h"
#include "codec/wire_text.h"
#include "ui/log_entry.h"

namespace jrv {

// Replaces analysis and listing; both empty for an entry without a packet.
void AnalyseEntryPacket(const LogEntry& entry, WireEncoding encoding, PacketAnalysis& analysis, std::string& listing);
std::string PacketListing(std::span<const uint8_t> packet, bool fromDevice, WireEncoding encoding);

}  // namespace jrv
