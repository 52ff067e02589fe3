// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/entry_listing.h"

#include "analyser/listing_line.h"

namespace jrv {

namespace {

void Analyse(std::span<const uint8_t> packet, bool fromDevice, WireEncoding encoding, PacketAnalysis& analysis,
             std::string& listing) {
    analysis = {};
    listing.clear();
    if (packet.empty()) return;
    AnalysePacketSide(packet, fromDevice, encoding, analysis);
    RenderListing(packet, analysis.lines, listing);
}

}  // namespace

void AnalyseEntryPacket(const LogEntry& entry, WireEncoding encoding, PacketAnalysis& analysis, std::string& listing) {
    Analyse(entry.packet, entry.direction == CaptureDirection::FROM_DEVICE, encoding, analysis, listing);
}

std::string PacketListing(std::span<const uint8_t> packet, bool fromDevice, WireEncoding encoding) {
    PacketAnalysis analysis;
    std::string listing;
    Analyse(packet, fromDevice, encoding, analysis, listing);
    return listing;
}

}  // namespace jrv
