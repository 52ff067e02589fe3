// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Writing a packet by its message descriptor: the values of its fields, by
// slot, in; the packet, sized to the bytes its present fields take, out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/field_readers.h"
#include "codec/message_descriptors.h"
#include "codec/packet_buffer.h"

namespace jrv {

struct FloatPoint {
    uint16_t stream = 0;
    float value = 0;
};

// What the builders give for each slot (see FieldSlot); texts are wire bytes.
// The flags decide which conditional fields are written; the counts are
// computed from what they count.
struct MessageValues {
    uint8_t flags = 0;
    std::string_view deviceId = {};
    std::string_view secret = {};
    std::string_view userId = {};
    uint16_t messageNumber = 0;
    uint8_t dataType = 0;  // a save data's: also chooses its form
    uint8_t code = 0;
    std::string_view text = {};
    std::string_view customBytes = {};
    std::span<const uint8_t> payload = {};
    PacketTime time = {};  // written as its six bytes, year - 2000 first, without range checks
    std::span<const FloatPoint> points = {};
};

// The packet of the message (one of MESSAGE_DESCRIPTORS) with those values;
// for save data, the form of values.dataType follows. nullptr only when no
// memory could be had.
PacketPtr BuildPacket(const MessageDescriptor& message, const MessageValues& values);

// The packet up to the end of the message's own fields (a save data's form
// left out), its remaining length counting laterBytes more that the caller writes.
PacketPtr StartMessagePacket(const MessageDescriptor& message, const MessageValues& values, uint32_t laterBytes);

}  // namespace jrv
