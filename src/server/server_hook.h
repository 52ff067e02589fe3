// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the server tells an observer that may also shape its answers (a
// scenario, conformance checks). Every call runs where the server's handlers
// of that network thread run, so a hook keeps its per-connection state per
// loop without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/packet_record.h"
#include "server/device_record.h"

namespace jrv {

// One whole packet of a device, analysed, before the server answers it.
struct PacketSeen {
    size_t loop = 0;
    const DeviceRecord& record;
    const PacketRecord& read;         // the packet's one reading; read.bytes is the packet
    std::string_view connectDeviceId;  // of a first-method connect request, as shown; empty otherwise
    uint8_t result = 0;                // the analysis result code
    std::string_view listing;          // the annotated listing of the analysis
};

// What the hook makes of the answer to that packet.
struct AnswerDecision {
    uint8_t refuseCode = 0;   // 1..9: a well-formed connect is refused with this return code
    bool shapeAnswer = false; // the answer's bytes go to OnSend with shaped set
    bool close = false;       // the connection is closed once the packet is handled
    uint8_t closeReason = 0;  // a close message with this reason goes first; 0: none
};

class CServerHook {
public:
    virtual ~CServerHook() = default;
    // A TCP connection was accepted.
    virtual void OnDeviceAccepted(size_t loop, const DeviceRecord& record) = 0;
    virtual AnswerDecision OnPacket(const PacketSeen& seen) = 0;
    // Bytes about to go to the device (shaped: the answer to the packet just
    // decided). True when the hook took them and sends (or drops) them itself.
    virtual bool OnSend(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes, bool shaped) = 0;
    // The connection ended: the device left, was closed or dropped.
    virtual void OnDeviceGone(size_t loop, const DeviceRecord& record) = 0;
};

}  // namespace jrv
