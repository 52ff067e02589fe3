// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The structured form of an annotated listing: one record per listing line,
// rendered to the exact listing text on demand. The translator, the server log,
// `jrvbench decode` and its JSON form all show the same lines; the window maps a
// line back to its bytes through first and end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

enum class LineKind : uint8_t {
    VALUE,     // "// label - value"
    MISSING,   // "// 出错 - 缺失label": the field's bytes are not all present
    MUST_BE,   // "// 出错 - label必须为value": the field holds another text than value
    WRONG,     // "// 出错 - 错误label", or "错误value" when value holds a detail text
    LEFTOVER,  // "// 出错 - 错误: 非完整JRV包，有剩余字节[...]": bytes after the message
};

struct ListingLine {
    // Packet offsets, half open. The byte part lists [first, end); first == end is
    // the "无" form at first. A leftover line's byte part is always the "无" form
    // at first, and [first, end) are the surplus bytes its note lists.
    uint32_t first = 0;
    uint32_t end = 0;
    LineKind kind = LineKind::VALUE;
    std::string label;
    std::string value;  // shown UTF-8 text; the required text of MUST_BE; the detail of WRONG

    bool HasBytes() const { return end > first; }
    bool IsError() const { return kind != LineKind::VALUE; }
};

// Replaces listing with the text of all lines, each ending with CR LF. The lines
// must come from an analysis of packet.
void RenderListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, std::string& listing);
// The same text after what listing already holds.
void AppendListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, std::string& listing);

// Gives the text of all lines to sink in pieces, in order; a long byte part
// comes in several pieces, so the whole listing is never held at once.
void StreamListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines,
                   const std::function<void(std::string_view)>& sink);

// Where a streamed listing goes when the receiver keeps the output buffer: the
// hex text of a long byte part (no line end in it) is left to hexText, which
// renders it in place instead of receiving a copy; everything else is text.
struct ListingSink {
    std::function<void(std::string_view)> text;
    std::function<void(std::span<const uint8_t>)> hexText;
};
void StreamListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, const ListingSink& sink);

// Appends the text of one line (byte part, note and CR LF).
void AppendListingLine(std::span<const uint8_t> packet, const ListingLine& line, std::string& listing);

// One line's text as plain text, one run of hex text ("0XHH " per byte) and
// plain text again, so any part of a long line can be rendered alone.
struct ListingLineLayout {
    std::string before;
    std::span<const uint8_t> hexBytes;  // within the packet
    std::string after;

    size_t Size() const { return before.size() + 5 * hexBytes.size() + after.size(); }
};
ListingLineLayout LayOutListingLine(std::span<const uint8_t> packet, const ListingLine& line);
// Appends the bytes [from, to) of the line's text (to is cut to its end).
void AppendListingLinePart(const ListingLineLayout& layout, size_t from, size_t to, std::string& out);

// The text of an error note after "出错 - " (for example "缺失消息长度"); empty for
// a value line.
std::string LineErrorText(std::span<const uint8_t> packet, const ListingLine& line);

}  // namespace jrv
