// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/packets.h"

#include <cjson/cJSON.h>

#include <array>
#include <cstdio>
#include <memory>

#include "codec/device_builders.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"
#include "payload/json_tree.h"
#include "payload/text_payloads.h"

namespace jrv {

namespace {

std::vector<uint8_t> TakeBytes(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

// A small, valid document of each JSON form, as a sensor would store it.
constexpr std::string_view FORM1_DOCUMENT =
    R"({"datastreams":[{"id":"temperature","datapoints":[{"at":"2024-01-01 00:00:00","value":22.5}]}]})";
constexpr std::string_view FORM2_DOCUMENT = R"({"temperature":22.5,"humidity":"45%"})";
constexpr std::string_view FORM3_DOCUMENT = R"({"temperature":{"2024-01-01 00:00:00":22.5}})";
constexpr std::string_view BINARY_DESCRIPTION = R"({"ds_id":"fleet"})";
constexpr std::string_view DELIMITED_TEXT = ",;temperature,22.5;humidity,45";
constexpr std::string_view FLOAT_TEXT = "1,22.5;2,45";
constexpr std::string_view FIRST_NUMBER = "1";

PacketPtr BuildSave(uint8_t dataType) {
    switch (dataType) {
        case SAVE_JSON_FORM1:
        case SAVE_JSON_FORM2:
        case SAVE_JSON_FORM3: {
            const std::string_view text = dataType == SAVE_JSON_FORM1   ? FORM1_DOCUMENT
                                          : dataType == SAVE_JSON_FORM2 ? FORM2_DOCUMENT
                                                                        : FORM3_DOCUMENT;
            const JsonTree document(cJSON_ParseWithLength(text.data(), text.size()));
            return document ? PacketSaveJson(std::nullopt, document.get(), dataType, 1) : nullptr;
        }
        case SAVE_BINARY: {
            const JsonTree description(cJSON_ParseWithLength(BINARY_DESCRIPTION.data(), BINARY_DESCRIPTION.size()));
            std::array<uint8_t, 16> data{};
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
            return description ? PacketSaveBinary(std::nullopt, description.get(), data, 1) : nullptr;
        }
        case SAVE_DELIMITED:
            return PacketSaveDelimited(std::nullopt, FIRST_NUMBER, DELIMITED_TEXT);
        case SAVE_DELIMITED_TIME:
            return PacketSaveDelimitedWithTime(std::nullopt, FIRST_NUMBER, DELIMITED_TEXT, std::nullopt);
        case SAVE_FLOAT_TIME:
            return PacketSaveFloatsWithTime(std::nullopt, FIRST_NUMBER, FLOAT_TEXT, std::nullopt);
        default:
            return nullptr;
    }
}

}  // namespace

std::string FleetDeviceId(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "dev-%06d", number);
    return text;
}

std::vector<uint8_t> FleetConnectRequest(int number, std::string_view apiKey) {
    return TakeBytes(PacketConnectApiKey(FleetDeviceId(number), apiKey));
}

bool MakeSaveTemplate(uint8_t dataType, SaveTemplate& saveTemplate) {
    const PacketPtr packet = BuildSave(dataType);
    if (!packet) return false;
    PacketRecord record;
    ReadPacket(PacketBytes(*packet), record);
    const RecordField* number = FindRecordField(record, FieldId::MESSAGE_NUMBER);
    if (!record.Complete() || record.flags != SAVE_FLAG_MSG_NUMBER || number == nullptr) return false;
    saveTemplate.bytes = TakeBytes(packet);
    saveTemplate.numberOffset = number->first;
    return true;
}

void SetMessageNumber(SaveTemplate& saveTemplate, uint16_t number) {
    saveTemplate.bytes[saveTemplate.numberOffset] = static_cast<uint8_t>(number >> 8);
    saveTemplate.bytes[saveTemplate.numberOffset + 1] = static_cast<uint8_t>(number);
}

}  // namespace jrv
