// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Packets the test devices send.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace jrv::test {

std::vector<uint8_t> ConnectPacket(std::string_view deviceId);  // first method
std::vector<uint8_t> ConnectAuthPacket();                       // second method: no device ID
std::vector<uint8_t> PingPacket();
// Data type 3 with {"temperature":22.5}.
std::vector<uint8_t> SaveDataPacket(std::optional<std::string_view> target, uint16_t messageNumber);
std::vector<uint8_t> SaveDataPayload();
// Data type 2 (binary) with dataSize bytes of data and a message number: its answer shows it was taken.
std::vector<uint8_t> BinarySave(uint16_t messageNumber, size_t dataSize,
                                std::optional<std::string_view> target = std::nullopt);

}  // namespace jrv::test
