// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of the descriptors as other code reads them: the names a dissector
// takes, and that a built packet's record lists the descriptor's fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/device_builders.h"
#include "codec/message_descriptors.h"
#include "codec/packet_record.h"
#include "codec/server_builders.h"

namespace jrv {
namespace {

std::string NamesOf(std::span<const MessageField> fields) {
    std::string names;
    for (const MessageField& field : fields) names += std::string(names.empty() ? "" : " ") + std::string(field.name);
    return names;
}

// Renaming a field renames a dissector field users filter on.
TEST(MessageDescriptorsTest, FieldNamesAreStable) {
    struct Case {
        std::span<const MessageField> fields;
        const char* names;
    };
    const Case cases[] = {
        {PACKET_HEAD_FIELDS, "msg_type remaining_length"},
        {CONNECT_FIELDS,
         "protocol_name protocol_version connect.flags keep_alive device_id api_key device_id_high_low user_id "
         "auth_info"},
        {CONNECT_RESPONSE_FIELDS, "connack.flags connack.code auth_code"},
        {PUSH_DATA_FIELDS, "device_id push.data"},
        {CLOSE_FIELDS, "close.code"},
        {SAVE_DATA_FIELDS, "save.flags device_id msg_number save.type"},
        {SAVE_RESPONSE_FIELDS, "ack.flags ack.msg_number ack.result"},
        {COMMAND_REQUEST_FIELDS, "cmd.id cmd.body_length cmd.body"},
        {COMMAND_RESPONSE_FIELDS, "cmd.id cmd.body_length cmd.body"},
        {SAVE_JSON_FIELDS, "save.json"},
        {SAVE_BINARY_FIELDS, "save.description save.data_length save.binary"},
        {SAVE_DELIMITED_FIELDS, "save.text_length save.custom save.text"},
        {SAVE_DELIMITED_TIME_FIELDS, "save.time save.text_length save.custom save.text"},
        {SAVE_FLOAT_FIELDS, "save.time save.point_count save.stream save.value"},
    };
    for (const Case& c : cases) EXPECT_EQ(NamesOf(c.fields), c.names);
    for (const SaveFormDescriptor& form : SAVE_FORMS) EXPECT_EQ(FindSaveDataType(form.dataType)->type, form.dataType);
}

// The fields a record lists for a built packet, without the head and the
// string counts, against the descriptor's fields present for its values.
TEST(MessageDescriptorsTest, BuiltPacketsReadBackFieldForFieldInDescriptorOrder) {
    const uint8_t body[] = {1, 2, 3};
    const FloatPoint points[] = {{1, 0.5f}, {2, 8.0f}};
    const PacketTime time{2016, 7, 5, 12, 30, 45};
    struct Case {
        PacketPtr packet;
        std::vector<FieldId> ids;
        bool complete = true;
    };
    using enum FieldId;
    Case cases[] = {
        {PacketConnectAuthInfo("p", "a"), {PROTOCOL_NAME, VERSION, CONNECT_FLAGS, KEEP_ALIVE, DEVICE_ID_HIGH_LOW,
                                           USER_ID, AUTH_INFO}},
        {PacketSaveText("d", 0, "ab;c"), {SAVE_FLAGS, DEVICE_ID, DATA_TYPE, TEXT_LENGTH, CUSTOM_BYTES, TEXT}},
        {PacketSaveTextWithTime(std::nullopt, 9, time, "ab"),
         {SAVE_FLAGS, MESSAGE_NUMBER, DATA_TYPE, DEFAULT_TIME, TEXT_LENGTH, CUSTOM_BYTES, TEXT}},
        {PacketSaveFloats(std::nullopt, 0, time, points),
         {SAVE_FLAGS, DATA_TYPE, DEFAULT_TIME, POINT_COUNT, STREAM, FLOAT_VALUE, STREAM, FLOAT_VALUE}},
        {PacketSaveFloats(std::nullopt, 0, time, {}), {SAVE_FLAGS, DATA_TYPE, DEFAULT_TIME, POINT_COUNT}},
        {PacketCommandRequest("c", body), {COMMAND_ID, BODY_LENGTH, BODY}},
        // The builder leaves out an empty body; a request's reader wants its length.
        {PacketCommandRequest("c", {}), {COMMAND_ID}, false},
        {PacketSaveDataResponse(7), {ACK_FLAGS, ACK_NUMBER, ACK_RESULT}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(cases[i].packet);
        PacketRecord record;
        ReadPacket(PacketBytes(*cases[i].packet), record);
        std::vector<FieldId> ids;
        for (const RecordField& field : record.fields)
            if (field.part == FieldPart::VALUE && field.id != TYPE && field.id != REMAINING_LENGTH)
                ids.push_back(field.id);
        EXPECT_EQ(ids, cases[i].ids);
        EXPECT_EQ(record.Complete(), cases[i].complete);
    }
}

}  // namespace
}  // namespace jrv
