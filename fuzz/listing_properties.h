// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Properties every listing has, whatever the packet: shared by the analyser and
// encode targets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analyser/listing_line.h"
#include "fuzz_check.h"

namespace jrv::fuzz {

// Lines follow the analyser's cursor: each starts at the mark the value line
// before it left, only the last may be an error, and none leaves the packet.
// The listing of a well-formed packet (the analysis found no fault) has no
// error and covers the packet, byte for byte, exactly once; an error line
// always means a fault. (A save-data response may end in a value worded as a
// failure without being well-formed.)
inline void CheckLineStructure(std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                               bool wellFormed) {
    FUZZ_CHECK(!lines.empty());
    uint32_t mark = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ListingLine& line = lines[i];
        FUZZ_CHECK(line.first == mark);
        FUZZ_CHECK(line.first <= line.end);
        FUZZ_CHECK(line.end <= packet.size());
        FUZZ_CHECK(!line.label.empty() || line.kind == LineKind::LEFTOVER);
        if (line.IsError()) {
            FUZZ_CHECK(i + 1 == lines.size());
            // Surplus bytes run to the end; the leftover line names them all.
            if (line.kind == LineKind::LEFTOVER) FUZZ_CHECK(line.end == packet.size() && line.HasBytes());
        } else {
            mark = line.end;
        }
    }
    if (wellFormed) FUZZ_CHECK(!lines.back().IsError() && mark == packet.size());
    if (lines.back().IsError()) FUZZ_CHECK(!wellFormed);
}

inline bool LinesEqual(const std::vector<ListingLine>& a, const std::vector<ListingLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || a[i].end != b[i].end || a[i].kind != b[i].kind ||
            a[i].label != b[i].label || a[i].value != b[i].value)
            return false;
    }
    return true;
}

// The rendered listing has one "第 " byte part per line and ends with CR LF.
inline void CheckRendering(std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                           const std::string& listing) {
    FUZZ_CHECK(listing.size() >= 2 && listing.compare(listing.size() - 2, 2, "\r\n") == 0);
    FUZZ_CHECK(listing.rfind("第 ", 0) == 0);
    std::string again;
    RenderListing(packet, lines, again);
    FUZZ_CHECK(again == listing);
}

}  // namespace jrv::fuzz
