// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "client/sent_packet.h"

#include "codec/field_past_refusal.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"

namespace jrv {

SentFacts ReadSentFacts(std::span<const uint8_t> packet) {
    SentFacts facts;
    // Only a connect request has facts: any other packet, however long, is not read.
    if (packet.empty() || packet.front() != MSG_CONNECT) return facts;
    PacketRecord record;
    ReadPacket(packet, record, PacketSide::DEVICE);
    if (record.hasDeviceId) facts.connectDeviceId = record.deviceId;
    uint32_t keepAlive = 0;
    if (ReadFieldPastRefusal(record, CONNECT_FIELDS, FieldId::KEEP_ALIVE, keepAlive))
        facts.keepAlive = static_cast<uint16_t>(keepAlive);
    return facts;
}

}  // namespace jrv
