// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The full analysis of any bytes: the listing is never empty, its lines follow
// the cursor in order and cover the packet up to the first fault, a fault line
// is the last, a well-formed packet is shown byte for byte exactly once, the
// text is the rendering of the lines, a length field the stream framing
// refuses is a fault, and the first line is the type byte alone. libFuzzer hands the input in a heap block
// of exactly its size, so AddressSanitizer catches any read outside the packet.
#include <span>
#include <string>
#include <vector>

#include "analyser/packet_analyser.h"
#include "codec/frame.h"
#include "fuzz_check.h"
#include "listing_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    for (auto encoding : {jrv::WireEncoding::GBK, jrv::WireEncoding::UTF8}) {
        std::vector<jrv::ListingLine> lines;
        const int result = jrv::AnalysePacketLines(packet, lines, encoding);
        FUZZ_CHECK(result == 0 || result == -1);
        jrv::fuzz::CheckLineStructure(packet, lines, result == 0);
        // A stream that breaks the framing is a fault (the length's own bytes are
        // read; the value it announces is shown, not held against the bytes).
        if (jrv::CheckFrame(packet) == jrv::FRAME_MALFORMED) FUZZ_CHECK(result != 0);
        if (size > 0) FUZZ_CHECK(lines.front().first == 0 && lines.front().end == 1);
        std::string listing;
        jrv::AnalysePacket(packet, listing, encoding);
        jrv::fuzz::CheckRendering(packet, lines, listing);
    }
    return 0;
}
