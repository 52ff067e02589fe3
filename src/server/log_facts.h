// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a server log entry names, as the server knows it when it makes the
// entry: the device, the way and the packet. A window's log filters, saves and
// opens entries by these, never by reading its text back; the headless server
// asks for none and makes none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/shared_bytes.h"

namespace jrv {

constexpr int NO_PACKET_TYPE = -1;

struct ServerLogFacts {
    bool fromDevice = true;  // false for what goes, or is shown going, to a device
    std::string deviceId;    // as the entry shows it; empty when it names none
    std::string address;     // the device's "address:port" as the entry shows it; empty when it shows none
    SharedBytes packet;      // the packet the entry shows (hex text or listing), whole; empty when none
    int messageType = NO_PACKET_TYPE;  // the packet's first byte
};

// An entry of a device line ("<verb><id> [<address>:<port>] -- ...") and its packet, if any.
ServerLogFacts DeviceFacts(bool fromDevice, std::string_view deviceId, std::string_view address, uint32_t port,
                           SharedBytes packet = {});
// A forwarded image's entry: it names only its destination.
ServerLogFacts ImageFacts(std::string_view target, SharedBytes image);

}  // namespace jrv
