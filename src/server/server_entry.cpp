// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/server_entry.h"

#include <algorithm>

#include "server/device_record.h"
#include "server/received_entry.h"

namespace jrv {

std::string WholeText(ServerEntry&& entry) {
    std::string text = std::move(entry.text);
    // The body's text can only follow the head, so the head is moved out first and grown in place.
    if (entry.body != nullptr) AppendBody(*entry.body, text);
    entry.body.reset();
    return text;
}

std::string EntryOf(std::string_view text) {
    std::string entry;
    entry.reserve(STAMP_SIZE + text.size() + 2);
    entry.assign(STAMP_SIZE, ' ').append(text).append("\r\n");
    return entry;
}

std::string DeviceEntry(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                        std::string_view what) {
    std::string entry;
    // The spare 30 covers the separators, the port's digits and the six closing line-break
    // characters; a short guess would only cost a reallocation.
    entry.reserve(STAMP_SIZE + verb.size() + deviceId.size() + address.size() + what.size() + 30);
    entry.assign(STAMP_SIZE, ' ');
    AppendDeviceLogLine(entry, verb, deviceId, address, port, what);
    entry += "\r\n\r\n\r\n";
    return entry;
}

namespace {

// What the shown hex text says after the bytes it shows, when it leaves some out.
void AppendLeftOut(std::string& out, size_t leftOut) {
    if (leftOut > 0) out.append(DATA_LEFT_OUT_BEFORE).append(std::to_string(leftOut)).append(DATA_LEFT_OUT_AFTER);
}

}  // namespace

void AppendShownHexText(std::string& out, std::span<const uint8_t> bytes, size_t limit) {
    // The count is clamped because first() must not be asked for more than the span holds: 10
    // bytes with limit 4 show 4 and report 6.
    AppendHexText(out, bytes.first(std::min(limit, bytes.size())));
    AppendLeftOut(out, bytes.size() - std::min(limit, bytes.size()));
}

// One limit runs across all parts: sizes 6 and 8 with limit 10 show 6 then 4, and 4 are reported
// left out.
std::shared_ptr<const EntryBody> ShownHexBody(std::vector<SharedBytes> parts, size_t limit, std::string_view after) {
    auto body = std::make_unique<EntryBody>();
    size_t shown = 0;
    size_t leftOut = 0;
    for (SharedBytes& part : parts) {
        // shown never passes limit, so this unsigned subtraction cannot wrap.
        const size_t taken = std::min(part.size(), limit - shown);
        leftOut += part.size() - taken;
        shown += taken;
        // A part wholly past the limit is counted but adds no empty piece.
        if (taken > 0) body->hexParts.push_back(part.Sub(0, taken));
    }
    AppendLeftOut(body->after, leftOut);
    body->after.append(after);
    return body;
}

ServerEntry StreamedReceivedEntry(const MessageRule& rule, std::string_view shownId, std::string_view address,
                                  uint32_t port, const SharedBytes& packet, size_t dataLimit,
                                  std::vector<ListingLine> lines) {
    std::string head;
    StartReceivedEntry(head, rule, shownId, address, port);
    // Hex text ignores lines; a listing ignores dataLimit.
    if (rule.tail == LogTail::HEX_TEXT) return {std::move(head), ShownHexBody({packet}, dataLimit, "\r\n\r\n\r\n")};
    auto body = std::make_unique<EntryBody>();
    // The lines are an analysis of this packet, so the body keeps both together until it is
    // written.
    body->listed = packet;
    body->lines = std::move(lines);
    body->after = "\r\n\r\n";
    return {std::move(head), std::move(body)};
}

}  // namespace jrv
