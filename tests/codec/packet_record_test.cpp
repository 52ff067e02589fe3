// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of the packet record: the typed fields, where reading stops and why,
// and that every builder's packet reads back whole.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <string_view>
#include <vector>

#include "codec/device_builders.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"
#include "codec/server_builders.h"
#include "test_bytes.h"

namespace jrv {
namespace {

using test::Bytes;

// Shows bytes as text without copying, so the result is valid only while the packet's own vector
// lives. A zero byte does not end it, because the length comes from the span.
std::string_view Text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(PacketRecordTest, SaveDataFieldsAreWireBytesAndNumbersWithTheirRanges) {
    // Flags 0xC0, device ID "7", message number 300, type 5, text "ab;c".
    const Bytes packet = {0x80, 0x0D, 0xC0, 0x00, 0x01, '7', 0x01, 0x2C, 0x05, 0x00, 0x04, 'a', 'b', ';', 'c'};
    PacketRecord record;
    ReadPacket(packet, record);
    EXPECT_TRUE(record.Complete());
    EXPECT_EQ(record.messageType, MSG_SAVE_DATA);
    EXPECT_EQ(record.remainingLength, 13u);
    EXPECT_EQ(record.flags, 0xC0);
    EXPECT_TRUE(record.hasDeviceId);
    EXPECT_EQ(Text(record.deviceId), "7");
    EXPECT_EQ(record.messageNumber, 300);
    EXPECT_EQ(record.dataType, SAVE_DELIMITED);
    // The payload starts at the text's length bytes 00 04, not at the text. The literal is split
    // because the hex escape \x04 would swallow the letters a and b as further digits, and the
    // length 6 is given because the leading zero byte would otherwise end the string at once.
    EXPECT_EQ(Text(record.payload), std::string_view("\x00\x04" "ab;c", 6));
    // The length 4 counts "ab;c", but the first two bytes are reported as CUSTOM_BYTES, so the
    // text proper is only ";c".
    EXPECT_EQ(Text(record.text), ";c");

    // One expected entry of record.fields. Ranges are offsets from the packet's first byte, with
    // end one past the last byte. In the table below each range starts where the one before ended,
    // so together they cover bytes 0 to 15 without a gap.
    struct Expected {
        FieldId id;
        FieldPart part;
        uint32_t first, end;
    };
    const Expected fields[] = {
        {FieldId::TYPE, FieldPart::VALUE, 0, 1},           {FieldId::REMAINING_LENGTH, FieldPart::VALUE, 1, 2},
        {FieldId::SAVE_FLAGS, FieldPart::VALUE, 2, 3},     {FieldId::DEVICE_ID, FieldPart::LENGTH, 3, 5},
        {FieldId::DEVICE_ID, FieldPart::VALUE, 5, 6},      {FieldId::MESSAGE_NUMBER, FieldPart::VALUE, 6, 8},
        {FieldId::DATA_TYPE, FieldPart::VALUE, 8, 9},      {FieldId::TEXT_LENGTH, FieldPart::VALUE, 9, 11},
        {FieldId::CUSTOM_BYTES, FieldPart::VALUE, 11, 13}, {FieldId::TEXT, FieldPart::VALUE, 13, 15},
    };
    ASSERT_EQ(record.fields.size(), std::size(fields));
    for (size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.fields[i].id, fields[i].id);
        EXPECT_EQ(record.fields[i].part, fields[i].part);
        EXPECT_EQ(record.fields[i].first, fields[i].first);
        EXPECT_EQ(record.fields[i].end, fields[i].end);
    }
}

// Feeds packets with one fault each and checks the kind, the field and the byte range of the stop.
// A missing value can have an empty range: the device ID that announces 5 bytes but has 2 stops at
// 4 to 4, where its value would begin. A wrong value is covered by its range, as version 2 is by 7
// to 8.
TEST(PacketRecordTest, ReadingStopsAtTheFirstFaultAndSaysWhy) {
    struct Case {
        const char* name;
        Bytes packet;
        PacketSide side;
        ReadStop kind;
        FieldId field;
        uint32_t first, end;
    };
    const Case cases[] = {
        {"empty", {}, PacketSide::ANY, ReadStop::MISSING, FieldId::TYPE, 0, 0},
        {"unknown type", {0x50, 0x00}, PacketSide::ANY, ReadStop::WRONG, FieldId::TYPE, 0, 1},
        {"cloud type on the device side", {0x20, 0x02, 0x00, 0x00}, PacketSide::DEVICE, ReadStop::WRONG,
         FieldId::TYPE, 0, 1},
        {"length of five bytes", {0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, PacketSide::ANY, ReadStop::MISSING,
         FieldId::REMAINING_LENGTH, 1, 6},
        {"not JRV", Bytes{0x10, 0x05, 0x00, 0x03} + "JRX", PacketSide::ANY, ReadStop::NOT_NAME,
         FieldId::PROTOCOL_NAME, 4, 7},
        {"version 2", Bytes{0x10, 0x06, 0x00, 0x03} + "JRV" + Bytes{0x02}, PacketSide::ANY, ReadStop::WRONG,
         FieldId::VERSION, 7, 8},
        {"device ID cut short", {0x30, 0x04, 0x00, 0x05, 'a', 'b'}, PacketSide::ANY, ReadStop::MISSING,
         FieldId::DEVICE_ID, 4, 4},
        {"time with month 13", {0x80, 0x05, 0x00, 0x06, 0x10, 0x0D, 0x01}, PacketSide::ANY, ReadStop::MISSING,
         FieldId::DEFAULT_TIME, 4, 6},
        {"ping with a surplus byte", {0xC0, 0x00, 0x01}, PacketSide::ANY, ReadStop::LEFTOVER, FieldId::TYPE, 2, 3},
        {"failed acknowledgement", {0x90, 0x05, 0x40, 0x00, 0x01, 0x01, 0x09}, PacketSide::ANY, ReadStop::REFUSAL,
         FieldId::ACK_RESULT, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketRecord record;
        ReadPacket(c.packet, record, c.side);
        EXPECT_EQ(record.stop.kind, c.kind);
        // Surplus bytes belong to no field, so the TYPE in that table row is only a filler and is
        // not compared.
        if (c.kind != ReadStop::LEFTOVER) {
            EXPECT_EQ(record.stop.field, c.field);
        }
        EXPECT_EQ(record.stop.first, c.first);
        EXPECT_EQ(record.stop.end, c.end);
        // Holds for the refusal too, although its range 6 to 7 ends with the packet's last byte.
        EXPECT_FALSE(record.ReadToEnd());
    }
}

TEST(PacketRecordTest, EveryBuilderGivesAPacketThatReadsBackWhole) {
    cJSON* document = cJSON_Parse(R"({"ds_id":"d","a":1})");
    const std::vector<uint8_t> data = {1, 2, 3};
    PacketPtr packets[] = {
        PacketConnectApiKey("dev", "key"),
        PacketConnectAuthInfo("project", "auth"),
        PacketPushData("dev", data),
        PacketSaveJson("dev", document, SAVE_JSON_FORM2, 7),
        PacketSaveBinary(std::nullopt, document, data, 0),
        PacketPing(),
        PacketConnectResponse(CONNECT_RETURN_REPEATED),
        PacketClose(4),
        PacketPingResponse(),
        PacketSaveDataResponse(258),
        PacketCommandRequest("cmd", data),
        PacketCommandRequest("cmd", {}),
    };
    // The builders have all run in the initialiser above. The packets are read only after this, so
    // they must not refer to the document.
    cJSON_Delete(document);
    for (const PacketPtr& packet : packets) {
        ASSERT_TRUE(packet);
        const Bytes bytes = test::ToBytes(*packet);
        SCOPED_TRACE(static_cast<int>(bytes[0]));
        PacketRecord record;
        ReadPacket(bytes, record);
        // A command request without a body reads as one whose body length is missing.
        if (bytes[0] == MSG_CMD_REQ && bytes.size() == 7) {
            EXPECT_EQ(record.stop.kind, ReadStop::MISSING);
            EXPECT_EQ(record.stop.field, FieldId::BODY_LENGTH);
        } else {
            EXPECT_TRUE(record.Complete());
            // The last field must end at the packet's size, which shows that no byte at the end
            // went unread.
            EXPECT_EQ(record.fields.back().end, bytes.size());
        }
    }
}

}  // namespace
}  // namespace jrv
