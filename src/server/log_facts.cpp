// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/log_facts.h"

#include "server/device_record.h"
#include "server/shown_text.h"

namespace jrv {

ServerLogFacts DeviceFacts(bool fromDevice, std::string_view deviceId, std::string_view address, uint32_t port,
                           SharedBytes packet) {
    ServerLogFacts facts;
    facts.fromDevice = fromDevice;
    facts.deviceId = ShownText(deviceId);
    facts.address = AddressText(address, port);
    // Read before the move below takes the bytes. An empty packet has no first byte to read, so
    // its type stays NO_PACKET_TYPE; one that starts with 0x30 gives 48.
    if (!packet.empty()) facts.messageType = packet.front();
    facts.packet = std::move(packet);
    return facts;
}

ServerLogFacts ImageFacts(std::string_view target, SharedBytes image) {
    ServerLogFacts facts;
    facts.fromDevice = false;
    facts.deviceId = ShownText(target);
    // As in DeviceFacts, the type is taken before the move and only from a non-empty image.
    if (!image.empty()) facts.messageType = image.front();
    facts.packet = std::move(image);
    return facts;
}

}  // namespace jrv
