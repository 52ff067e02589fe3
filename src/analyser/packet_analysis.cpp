// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "analyser/packet_analysis.h"

#include "analyser/packet_analyser.h"

namespace jrv {

bool AnalysePacketSide(std::span<const uint8_t> packet, bool deviceSide, WireEncoding encoding,
                       PacketAnalysis& analysis) {
    analysis.deviceSide = deviceSide;
    // The same analysis object may have held another packet before, so fields and result are
    // cleared for both sides; otherwise a device packet's values would linger under one that is
    // not device-side.
    analysis.fields = DeviceFields{};
    analysis.result = RESULT_SUCCESS;
    if (deviceSide) {
        analysis.result = AnalyseDevicePacketLines(packet, analysis.lines, analysis.fields, encoding);
        analysis.faulty = analysis.result != RESULT_SUCCESS;
    } else {
        // Here result stays RESULT_SUCCESS even when faulty becomes true.
        analysis.faulty = AnalysePacketLines(packet, analysis.lines, encoding) != 0;
    }
    return analysis.faulty;
}

}  // namespace jrv
