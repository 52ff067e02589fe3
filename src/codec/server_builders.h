// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Packets as the cloud sends them; none of them can refuse.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/packet_buffer.h"

namespace jrv {

PacketPtr PacketConnectResponse(uint8_t returnCode);  // flags 0: no authorization code
PacketPtr PacketClose(uint8_t errorCode);
PacketPtr PacketPingResponse();
PacketPtr PacketSaveDataResponse(uint16_t messageNumber);  // acknowledged, success
// An empty body leaves out both the body length and the body.
PacketPtr PacketCommandRequest(std::string_view commandId, std::span<const uint8_t> body);

}  // namespace jrv
