// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The body of a large entry: the part that shows a packet (its hex text or its
// listing, five characters a byte or more), kept as the packet's bytes and
// made only as the entry is written, a piece at a time. The bytes are shared
// with whoever holds the packet, so such an entry costs the packet once,
// however long its text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/listing_line.h"
#include "codec/shared_bytes.h"

namespace jrv {

// The most text a body is made into at once.
constexpr size_t BODY_PIECE = size_t{64} << 10;

struct EntryBody {
    std::vector<SharedBytes> hexParts;  // shown as hex text, one part after the other
    SharedBytes listed;                 // or the packet whose listing is shown, by lines
    std::vector<ListingLine> lines;
    std::string after;                  // the entry's text after the body
};

// The body's text, after in the end, to sink in order in pieces of at most
// BODY_PIECE bytes; stops at the first piece sink refuses (false).
bool StreamBody(const EntryBody& body, const std::function<bool(std::string_view)>& sink);
// The same text whole, after what out holds.
void AppendBody(const EntryBody& body, std::string& out);

}  // namespace jrv
