// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The packets the simulated devices of the fleet send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

// dev-000001 upwards: the same numbers give the same IDs in every run.
std::string FleetDeviceId(int number);

// A first-method connect request for the device.
std::vector<uint8_t> FleetConnectRequest(int number, std::string_view apiKey);

// One save-data packet of the type with a message number and no device ID,
// and where its two message-number bytes stand, so each send only patches
// them. False for a type outside 1..7 (or a builder that refused).
struct SaveTemplate {
    std::vector<uint8_t> bytes;
    size_t numberOffset = 0;
};
bool MakeSaveTemplate(uint8_t dataType, SaveTemplate& saveTemplate);

void SetMessageNumber(SaveTemplate& saveTemplate, uint16_t number);

}  // namespace jrv
