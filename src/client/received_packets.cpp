// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/received_packets.h"

#include "codec/hex_text.h"

namespace jrv {
namespace {

// Room for the text of byteCount bytes; the buffer never shrinks, so it is
// filled once, when it grows, and never cleared.
char* TextRoom(std::string& buffer, size_t byteCount) {
    if (buffer.size() < HexTextRoom(byteCount)) buffer.resize(HexTextRoom(byteCount));
    return buffer.data();
}

}  // namespace

std::string_view ReceivedPackets::HexText(size_t index) const {
    const std::span<const uint8_t> packet = Packet(index);
    const char* text = TextRoom(textBuffer_, packet.size());
    WriteHexText(packet, textBuffer_.data());
    return {text, 5 * packet.size()};
}

ReceivedCopy::ReceivedCopy(const ReceivedPackets& packets) : takenAt(packets.TakenAt()), count_(packets.Count()) {
    const std::span<const uint8_t> all = packets.AllBytes();
    if (packets.Block() && *packets.Block()) {
        hold_ = CBlockHold(*packets.Block());
        held_ = all.data();
        size_ = all.size();
    } else {
        copied_.assign(all.begin(), all.end());
    }
}

std::string_view ReceivedCopy::RenderTexts(std::span<const uint8_t> bytes, std::string& texts) {
    WriteHexText(bytes, TextRoom(texts, bytes.size()));
    return {texts.data(), 5 * bytes.size()};
}

}  // namespace jrv
