// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The full analysis of one packet of any of the ten message types: the
// translator's annotated listing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/listing_line.h"
#include "codec/packet_record.h"
#include "codec/wire_text.h"

namespace jrv {

// The line that ends a listing where reading stopped; false when none does
// (a message read whole, or a refusal).
bool StopLine(const StopPoint& stop, ListingLine& line);

// What the detail of a rejected JSON text of a save-data type (1, 3 or 4) begins with.
std::string_view JsonFormPrefix(uint8_t dataType);

// Replaces listing with the analysis of packet (UTF-8, CR LF line ends). String
// values are shown through the wire text encoding.
void AnalysePacket(std::span<const uint8_t> packet, std::string& listing,
                   WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The same analysis as lines (replacing those given): 0 when every field of the
// message was read and nothing follows it, -1 when the listing reports a fault.
int AnalysePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines,
                       WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The lines of a packet already read into its record (replacing those given),
// and the result code of the device-side analysis (RESULT_SUCCESS when the
// message is whole, valid and nothing follows it).
uint8_t AnnotateRecord(const PacketRecord& record, std::vector<ListingLine>& lines,
                       WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The result code AnnotateRecord gives, without its lines: for a caller that
// needs the listing only for some packets.
uint8_t RecordResultCode(const PacketRecord& record, WireEncoding encoding = DEFAULT_WIRE_ENCODING);

}  // namespace jrv
