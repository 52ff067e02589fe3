// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/device_record.h"

#include <charconv>

#include "server/shown_text.h"

namespace jrv {

DeviceExtras& ExtrasOf(DeviceRecord& record) {
    if (!record.extras) record.extras = std::make_unique<DeviceExtras>();
    return *record.extras;
}

void SetWireDeviceId(DeviceRecord& record, std::string_view wire) {
    if (wire != record.deviceId) {
        ExtrasOf(record).wireDeviceId = std::string(wire);
    } else if (record.extras) {
        record.extras->wireDeviceId.reset();
    }
}

void AppendAddressText(std::string& out, std::string_view address, uint32_t port) {
    // Ten digits hold the largest uint32_t, 4294967295; to_chars writes no terminator, so the end
    // pointer bounds the text.
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, port).ptr;
    out.append(address).append(1, ':').append(digits, end);
}

std::string AddressText(std::string_view address, uint32_t port) {
    std::string text;
    AppendAddressText(text, address, port);
    return text;
}

void AppendDeviceLogLine(std::string& out, std::string_view verb, std::string_view deviceId, std::string_view address,
                         uint32_t port, std::string_view what) {
    out.append(verb);
    AppendShownText(out, deviceId);
    out.append(" [");
    AppendAddressText(out, address, port);
    out.append("] -- ").append(what);
}

std::string DeviceLogLine(std::string_view verb, std::string_view deviceId, std::string_view address, uint32_t port,
                          std::string_view what) {
    std::string line;
    // The fixed marks take 8 characters and the port at most 10; longer escaped IDs just make the
    // string grow.
    line.reserve(verb.size() + deviceId.size() + address.size() + what.size() + 24);
    AppendDeviceLogLine(line, verb, deviceId, address, port, what);
    return line;
}

}  // namespace jrv
