// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/server_log_entry.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "codec/hex_text.h"
#include "server/server_texts.h"

namespace jrv {
namespace {

struct VerbSide {
    std::string_view verb;
    CaptureDirection direction;
    bool imageToo;  // also starts a forwarded image's line: the verb and the destination's ID alone
};

constexpr std::array<VerbSide, 3> VERBS = {{
    {RECEIVED_FROM_DEVICE, CaptureDirection::FROM_DEVICE, false},
    {SENT_TO_DEVICE, CaptureDirection::FROM_CLOUD, true},
    {DROPPED_DEVICE, CaptureDirection::FROM_CLOUD, false},
}};

// What a device line of the sending verb ends with, after "] -- ".
constexpr std::array<std::string_view, 2> SENT_WHATS = {COMMAND_SENT_TEXT, ANSWER_NOT_QUEUED_TEXT};

constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view ADDRESS_END = "] -- ";
constexpr std::string_view ADDRESS_START = " [";
constexpr std::string_view LISTING_FIRST_BYTE = "第 0 字节 [ 0X";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The device line's ID and address. The ID is the device's own text, so it is
// cut at the last " [" before the last "] -- ": neither the address nor the
// server's own what-texts hold those.
void ReadDeviceLine(std::string_view rest, bool imageToo, LogEntry& entry, std::string& address) {
    const size_t addressEnd = rest.rfind(ADDRESS_END);
    size_t addressStart = addressEnd == std::string_view::npos ? addressEnd : rest.rfind(ADDRESS_START, addressEnd);
    if (imageToo && addressStart != std::string_view::npos) {
        const std::string_view what = rest.substr(addressEnd + ADDRESS_END.size());
        if (std::find(SENT_WHATS.begin(), SENT_WHATS.end(), what) == SENT_WHATS.end()) addressStart = std::string_view::npos;
    }
    if (addressStart == std::string_view::npos) {
        entry.deviceId = rest;  // a forwarded image names only its destination's ID
        return;
    }
    entry.deviceId = rest.substr(0, addressStart);
    address = rest.substr(addressStart + ADDRESS_START.size(), addressEnd - addressStart - ADDRESS_START.size());
}

// The second line: a packet's whole hex text, or a listing whose first line shows byte 0.
void ReadPacketLine(std::string_view line, LogEntry& entry) {
    std::vector<uint8_t> packet;
    if (line.starts_with("0X") && HexTextToBytes(line, packet) && !packet.empty()) {
        entry.messageType = packet.front();
        entry.packet = std::move(packet);
        return;
    }
    if (!line.starts_with(LISTING_FIRST_BYTE) || line.size() < LISTING_FIRST_BYTE.size() + 2) return;
    const int high = HexDigit(line[LISTING_FIRST_BYTE.size()]);
    const int low = HexDigit(line[LISTING_FIRST_BYTE.size() + 1]);
    if (high >= 0 && low >= 0) entry.messageType = high * 16 + low;
}

}  // namespace

LogEntry ServerLogEntryOf(std::string text, ServerLogFacts&& facts) {
    LogEntry entry;
    entry.text = std::move(text);
    entry.deviceId = std::move(facts.deviceId);
    entry.messageType = facts.messageType;
    entry.packet = std::move(facts.packet);
    entry.direction = facts.fromDevice ? CaptureDirection::FROM_DEVICE : CaptureDirection::FROM_CLOUD;
    (facts.fromDevice ? entry.source : entry.destination) = std::move(facts.address);
    return entry;
}

LogEntry ServerLogEntryOf(std::string text) {
    LogEntry entry;
    std::string_view rest = text;
    const size_t stampEnd = rest.find(']');
    if (rest.starts_with('[') && stampEnd != std::string_view::npos) rest.remove_prefix(stampEnd + 1);
    const size_t firstEnd = rest.find(LINE_END);
    const std::string_view first = rest.substr(0, firstEnd);
    for (const VerbSide& side : VERBS) {
        if (!first.starts_with(side.verb)) continue;
        std::string address;
        ReadDeviceLine(first.substr(side.verb.size()), side.imageToo, entry, address);
        entry.direction = side.direction;
        (side.direction == CaptureDirection::FROM_DEVICE ? entry.source : entry.destination) = std::move(address);
        if (firstEnd != std::string_view::npos) {
            const std::string_view after = rest.substr(firstEnd + LINE_END.size());
            ReadPacketLine(after.substr(0, after.find(LINE_END)), entry);
        }
        break;
    }
    entry.text = std::move(text);
    return entry;
}

}  // namespace jrv
