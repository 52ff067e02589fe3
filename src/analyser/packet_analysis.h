// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One packet analysed as decode, read and the saved logs give it: a packet
// from a device as the simulated server reads it (decode --device), any other
// as the translator does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/listing_line.h"
#include "analyser/result_codes.h"
#include "codec/wire_text.h"

namespace jrv {

struct PacketAnalysis {
    std::vector<ListingLine> lines;
    bool deviceSide = false;
    DeviceFields fields;              // the device side only
    uint8_t result = RESULT_SUCCESS;  // the device side only
    bool faulty = false;              // a fault in the listing, or a device-side result other than 0
};

// Replaces analysis (its lines' room is kept for the next packet); gives faulty.
bool AnalysePacketSide(std::span<const uint8_t> packet, bool deviceSide, WireEncoding encoding,
                       PacketAnalysis& analysis);

}  // namespace jrv
