// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A received packet's entry: the device line, then the packet's hex text or its
// listing, as the packet's rule says. Made on a network thread from a listing
// already rendered, or by the packet worker, which renders a large listing
// straight into the entry; or, for a large packet where the log takes bodies,
// with the packet's part as a body over its bytes (entry_body.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/hex_text.h"
#include "server/device_record.h"
#include "server/log_facts.h"
#include "server/server_entry.h"
#include "server/server_rules.h"
#include "server/server_texts.h"

namespace jrv {

// The hex text of at most the first `limit` bytes, then how many were left out, if any.
void AppendShownHexText(std::string& out, std::span<const uint8_t> bytes, size_t limit);
// What that text takes at most.
constexpr size_t ShownHexTextRoom(size_t byteCount, size_t limit) {
    return byteCount <= limit ? HexTextRoom(byteCount) : HexTextRoom(limit) + 48;
}
// The same text as a body (the parts one after the other), then after.
std::shared_ptr<const EntryBody> ShownHexBody(std::vector<SharedBytes> parts, size_t limit, std::string_view after);

// The entry's text up to the packet's part: the stamp's room and the device line.
inline void StartReceivedEntry(std::string& out, const MessageRule& rule, std::string_view shownId,
                               std::string_view address, uint32_t port) {
    out.assign(STAMP_SIZE, ' ');
    AppendDeviceLogLine(out, RECEIVED_FROM_DEVICE, shownId, address, port, rule.what);
    out += std::string_view("\r\n");  // its length known here: no strlen per entry
}

// The entry is made anew in out (its capacity kept); appendListing(out) appends the packet's listing to out.
template <typename AppendListing>
void MakeReceivedEntry(std::string& out, const MessageRule& rule, std::string_view shownId, std::string_view address,
                       uint32_t port, std::span<const uint8_t> packet, size_t dataLimit, AppendListing&& appendListing) {
    StartReceivedEntry(out, rule, shownId, address, port);
    if (rule.tail == LogTail::HEX_TEXT) {
        AppendShownHexText(out, packet, dataLimit);
        out += std::string_view("\r\n\r\n\r\n");
    } else {
        appendListing(out);
        out += std::string_view("\r\n\r\n");
    }
}

// The same entry, the packet's part made as it is written from the packet's
// bytes: its hex text, or the listing of lines (an analysis of packet).
ServerEntry StreamedReceivedEntry(const MessageRule& rule, std::string_view shownId, std::string_view address,
                                  uint32_t port, const SharedBytes& packet, size_t dataLimit,
                                  std::vector<ListingLine> lines);

// What that entry names: the packet shared where it is held whole already, else copied.
inline ServerLogFacts ReceivedFacts(std::string_view shownId, std::string_view address, uint32_t port,
                                    std::span<const uint8_t> packet, const SharedBytes* shared) {
    return DeviceFacts(true, shownId, address, port,
                       shared != nullptr && !shared->empty() ? *shared : SharedBytes::CopyOf(packet));
}

}  // namespace jrv
