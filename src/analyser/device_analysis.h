// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The simulated server's analysis of a packet a device sent: the same lines as
// the full analysis for the five device message types, a result code naming the
// failing step, and the fields the server answers from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analyser/listing_line.h"
#include "analyser/result_codes.h"
#include "codec/wire_text.h"

namespace jrv {

// The fields the server reads, as shown text.
struct DeviceFields {
    uint8_t messageType = 0;        // byte 0, also when it is no known type
    std::string connectDeviceId;    // first-method connect request: the shown device ID
    std::string saveMessageNumber;  // save data: the message number as decimal text, empty when none
    std::string saveDeviceId;       // save data: the shown device ID, empty when none
};

// Replaces listing and fields with those of the analysis of packet; gives the
// result code (RESULT_SUCCESS when the message is whole and nothing follows it).
uint8_t AnalyseDevicePacket(std::span<const uint8_t> packet, std::string& listing, DeviceFields& fields,
                            WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The same analysis as lines (replacing those given).
uint8_t AnalyseDevicePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines,
                                 DeviceFields& fields, WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The same analysis keeping the packet's record (which borrows the packet's
// bytes), for a caller that answers from the fields as the wire holds them.
uint8_t AnalyseDevicePacket(std::span<const uint8_t> packet, std::string& listing, PacketRecord& record,
                            WireEncoding encoding = DEFAULT_WIRE_ENCODING);
uint8_t AnalyseDeviceRecord(std::span<const uint8_t> packet, PacketRecord& record, std::vector<ListingLine>& lines,
                            WireEncoding encoding = DEFAULT_WIRE_ENCODING);

// The fields as the listing shows them.
DeviceFields ShownDeviceFields(const PacketRecord& record, WireEncoding encoding = DEFAULT_WIRE_ENCODING);

}  // namespace jrv
