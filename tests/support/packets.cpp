// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "packets.h"

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"

namespace jrv::test {

namespace {
constexpr std::string_view SAVE_JSON = "{\"temperature\":22.5}";

std::vector<uint8_t> Bytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}
}  // namespace

std::vector<uint8_t> ConnectPacket(std::string_view deviceId) { return Bytes(PacketConnectApiKey(deviceId, "key")); }

std::vector<uint8_t> ConnectAuthPacket() { return Bytes(PacketConnectAuthInfo("project", "auth")); }

std::vector<uint8_t> PingPacket() { return Bytes(PacketPing()); }

std::vector<uint8_t> SaveDataPayload() {
    std::vector<uint8_t> payload{0, static_cast<uint8_t>(SAVE_JSON.size())};
    payload.reserve(payload.size() + SAVE_JSON.size());
    payload.insert(payload.end(), SAVE_JSON.begin(), SAVE_JSON.end());
    return payload;
}

std::vector<uint8_t> SaveDataPacket(std::optional<std::string_view> target, uint16_t messageNumber) {
    const std::vector<uint8_t> payload = SaveDataPayload();
    PacketPtr packet = StartSaveData(static_cast<uint32_t>(payload.size()), target, messageNumber, SAVE_JSON_FORM2);
    WriteBytes(*packet, payload);
    return Bytes(packet);
}

std::vector<uint8_t> BinarySave(uint16_t messageNumber, size_t dataSize, std::optional<std::string_view> target) {
    const std::string_view description = "{\"ds_id\":\"b\"}";
    std::vector<uint8_t> payload;
    payload.reserve(description.size() + 6 + dataSize);
    payload.push_back(0x00);
    payload.push_back(static_cast<uint8_t>(description.size()));
    payload.insert(payload.end(), description.begin(), description.end());
    for (int shift : {24, 16, 8, 0}) payload.push_back(static_cast<uint8_t>(dataSize >> shift));
    payload.resize(payload.size() + dataSize, 0x5A);
    PacketPtr packet = StartSaveData(static_cast<uint32_t>(payload.size()), target, messageNumber, SAVE_BINARY);
    WriteBytes(*packet, payload);
    return Bytes(packet);
}

}  // namespace jrv::test
