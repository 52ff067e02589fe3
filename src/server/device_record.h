// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// DeviceRecord: the server's record of one accepted TCP connection, from its
// connect event to its disconnect, its closing or the server's stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/repeat_limit.h"
#include "server/socket_types.h"

namespace jrv {

// What few devices need: kept apart from their records, made once needed.
struct DeviceExtras {
    // The device ID as the wire held it, up to a first zero byte, where it is not the shown text.
    std::optional<std::string> wireDeviceId;
    RepeatLimits repeats;  // its entries that may repeat at will, one kind each
};

// The fields every packet reads and writes come first; the texts follow.
struct DeviceRecord {
    SocketHandle socket = NO_SOCKET;
    std::vector<uint8_t> pending;  // received bytes not yet taken as a packet
    int64_t lastActivity = 0;      // seconds since 1970 of the last data that came
    size_t budgeted = 0;           // of pending, the bytes counted against the server-wide budget
    bool connected = false;        // its connect request was accepted
    bool backlogged = false;       // whole packets wait beyond its share of a turn; not read meanwhile
    bool budgetWait = false;       // not read until the server's budget frees; what came meanwhile waits
    bool away = false;             // a large packet of it is at the worker; the rest waits, not read meanwhile
    char goneWhileAway = 0;        // the connection's end came meanwhile (its event kind): told once it is back
    uint16_t port = 0;
    uint64_t packets = 0;          // whole packets handled
    std::string address;
    std::string deviceId;          // accepted with the connect request (shown text)
    int64_t connectedAt = 0;       // seconds since 1970 of the TCP connection
    std::unique_ptr<DeviceExtras> extras;
};

// The record's extras, made at their first need.
DeviceExtras& ExtrasOf(DeviceRecord& record);
// The device ID as the wire held it, up to a first zero byte.
inline std::string_view WireDeviceId(const DeviceRecord& record) {
    return record.extras && record.extras->wireDeviceId ? *record.extras->wireDeviceId : record.deviceId;
}
void SetWireDeviceId(DeviceRecord& record, std::string_view wire);

// "%s:%d": the device's key in the device table.
std::string AddressText(std::string_view address, uint32_t port);
void AppendAddressText(std::string& out, std::string_view address, uint32_t port);

// The log line that names a device: "<verb><id> [<address>:<port>] -- <what>",
// the verb ending in 设备; the ID shown with its control characters escaped.
std::string DeviceLogLine(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                          std::string_view what);
// The same line appended to out: an entry is made in one piece.
void AppendDeviceLogLine(std::string& out, std::string_view verb, std::string_view deviceId, std::string_view address,
                         uint32_t port, std::string_view what);

}  // namespace jrv
