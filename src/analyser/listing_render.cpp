// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <functional>

#include "analyser/listing_line.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

constexpr std::string_view ERROR_PREFIX = "出错 - ";
constexpr std::string_view LEFTOVER_TEXT = "错误: 非完整JRV包，有剩余字节[";

void AppendNumber(std::string& out, uint32_t number) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

// The bytes [first, end) of the packet, kept inside it whatever the line says.
std::span<const uint8_t> LineBytes(std::span<const uint8_t> packet, uint32_t first, uint32_t end) {
    const size_t from = std::min<size_t>(first, packet.size());
    const size_t to = std::clamp<size_t>(end, from, packet.size());
    return packet.subspan(from, to - from);
}

// The byte part up to its hex text: "第 m 字节 [ 无 ", "第 m 字节 [ " or
// "第 m - n 字节 [ "; the hex text and "] " follow.
void AppendBytePartHead(std::string& out, uint32_t first, size_t count) {
    out += "第 ";
    AppendNumber(out, first);
    if (count == 0) {
        out += " 字节 [ 无 ";
    } else if (count == 1) {
        out += " 字节 [ ";
    } else {
        out += " - ";
        AppendNumber(out, static_cast<uint32_t>(first + count - 1));
        out += " 字节 [ ";
    }
}

// "第 m 字节 [ 无 ] ", "第 m 字节 [ 0XHH ] " or "第 m - n 字节 [ 0XHH ... ] ".
void AppendBytePart(std::string& out, std::span<const uint8_t> packet, uint32_t first, uint32_t end) {
    const std::span<const uint8_t> bytes = LineBytes(packet, first, end);
    AppendBytePartHead(out, first, bytes.size());
    AppendHexText(out, bytes);
    out += "] ";
}

void AppendErrorText(std::string& out, std::span<const uint8_t> packet, const ListingLine& line) {
    switch (line.kind) {
        case LineKind::VALUE:
            break;
        case LineKind::MISSING:
            out += "缺失";
            out += line.label;
            break;
        case LineKind::MUST_BE:
            out += line.label;
            out += "必须为";
            out += line.value;
            break;
        case LineKind::WRONG:
            out += "错误";
            out += line.value.empty() ? line.label : line.value;
            break;
        case LineKind::LEFTOVER:
            out += LEFTOVER_TEXT;
            AppendHexText(out, LineBytes(packet, line.first, line.end));
            out += "]";
            break;
    }
}

// An upper bound of a line's text, so a listing is built without regrowth.
size_t LineSizeBound(const ListingLine& line) {
    constexpr size_t FIXED = 96;  // byte part frame, offsets, note frame, CR LF
    return FIXED + 5 * static_cast<size_t>(line.end - std::min(line.first, line.end)) + line.label.size() +
           line.value.size();
}

// The bytes a line's byte part lists: none for a leftover line, whose note lists them.
uint32_t BytePartEnd(const ListingLine& line) { return line.kind == LineKind::LEFTOVER ? line.first : line.end; }

// "// " and the note, with CR LF.
void AppendNote(std::string& listing, std::span<const uint8_t> packet, const ListingLine& line) {
    listing += "// ";
    if (line.kind == LineKind::VALUE) {
        listing += line.label;
        listing += " - ";
        listing += line.value;
    } else {
        listing += ERROR_PREFIX;
        AppendErrorText(listing, packet, line);
    }
    listing += "\r\n";
}

}  // namespace

void AppendListingLine(std::span<const uint8_t> packet, const ListingLine& line, std::string& listing) {
    AppendBytePart(listing, packet, line.first, BytePartEnd(line));
    AppendNote(listing, packet, line);
}

ListingLineLayout LayOutListingLine(std::span<const uint8_t> packet, const ListingLine& line) {
    ListingLineLayout layout;
    if (line.kind != LineKind::LEFTOVER) {
        layout.hexBytes = LineBytes(packet, line.first, line.end);
        AppendBytePartHead(layout.before, line.first, layout.hexBytes.size());
        layout.after = "] ";
        AppendNote(layout.after, packet, line);
        return layout;
    }
    // The byte part is the "无" form; the surplus bytes are listed in the note.
    AppendBytePart(layout.before, packet, line.first, line.first);
    layout.before += "// ";
    layout.before += ERROR_PREFIX;
    layout.before += LEFTOVER_TEXT;
    layout.hexBytes = LineBytes(packet, line.first, line.end);
    layout.after = "]\r\n";
    return layout;
}

void AppendListingLinePart(const ListingLineLayout& layout, size_t from, size_t to, std::string& out) {
    const size_t hexStart = layout.before.size();
    const size_t hexEnd = hexStart + 5 * layout.hexBytes.size();
    to = std::min(to, layout.Size());
    if (from >= to) return;
    if (from < hexStart) out.append(layout.before, from, std::min(to, hexStart) - from);
    if (from < hexEnd && to > hexStart) {
        // Whole bytes' text around the part asked for, then cut to it.
        const size_t first = (std::max(from, hexStart) - hexStart) / 5;
        const size_t last = (std::min(to, hexEnd) - hexStart + 4) / 5;
        const size_t skip = std::max(from, hexStart) - hexStart - 5 * first;
        const size_t mark = out.size();
        AppendHexText(out, layout.hexBytes.subspan(first, last - first));
        out.erase(mark, skip);
        out.resize(out.size() - (5 * last + hexStart - std::min(to, hexEnd)));
    }
    if (to > hexEnd) out.append(layout.after, std::max(from, hexEnd) - hexEnd, to - std::max(from, hexEnd));
}

void StreamListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, const ListingSink& sink) {
    // Shorter byte parts come within their line's piece.
    constexpr size_t LONG_BYTE_PART = 16384;
    std::string piece;
    for (const ListingLine& line : lines) {
        piece.clear();
        const std::span<const uint8_t> bytes = LineBytes(packet, line.first, BytePartEnd(line));
        if (bytes.size() <= LONG_BYTE_PART) {
            AppendListingLine(packet, line, piece);
            sink.text(piece);
            continue;
        }
        AppendBytePartHead(piece, line.first, bytes.size());
        sink.text(piece);
        sink.hexText(bytes);
        piece = "] ";
        AppendNote(piece, packet, line);
        sink.text(piece);
    }
}

void StreamListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines,
                   const std::function<void(std::string_view)>& sink) {
    constexpr size_t CHUNK_BYTES = 16384;
    std::string chunk;
    const auto hexText = [&](std::span<const uint8_t> bytes) {
        for (size_t at = 0; at < bytes.size(); at += CHUNK_BYTES) {
            chunk.clear();
            AppendHexText(chunk, bytes.subspan(at, std::min(CHUNK_BYTES, bytes.size() - at)));
            sink(chunk);
        }
    };
    StreamListing(packet, lines, ListingSink{sink, hexText});
}

void RenderListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, std::string& listing) {
    listing.clear();
    AppendListing(packet, lines, listing);
}

void AppendListing(std::span<const uint8_t> packet, std::span<const ListingLine> lines, std::string& listing) {
    size_t bound = listing.size();
    for (const ListingLine& line : lines) bound += LineSizeBound(line);
    listing.reserve(bound);
    for (const ListingLine& line : lines) AppendListingLine(packet, line, listing);
}

std::string LineErrorText(std::span<const uint8_t> packet, const ListingLine& line) {
    std::string text;
    AppendErrorText(text, packet, line);
    return text;
}

}  // namespace jrv
