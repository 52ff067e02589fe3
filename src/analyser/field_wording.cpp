// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "analyser/field_wording.h"

#include <array>
#include <bit>
#include <cstdio>

#include "codec/message_catalogue.h"

namespace jrv {
namespace {

constexpr std::string_view LENGTH_SUFFIX = "长度";

// The label views the string literals of the table, so copying an entry copies no text.
struct FieldWords {
    FieldId id;
    std::string_view label;
    Wording wording;
};

// In the order of FieldId.
constexpr std::array<FieldWords, 36> FIELD_WORDS = {{
    {FieldId::TYPE, "消息类型", Wording::TABLE},
    {FieldId::REMAINING_LENGTH, "消息长度", Wording::NUMBER},
    {FieldId::PROTOCOL_NAME, "协议描述", Wording::TEXT},
    {FieldId::VERSION, "协议版本", Wording::NUMBER},
    {FieldId::CONNECT_FLAGS, "连接标志", Wording::TABLE},
    {FieldId::KEEP_ALIVE, "保持连接时间", Wording::NUMBER},
    {FieldId::DEVICE_ID, "设备ID", Wording::TEXT},
    {FieldId::API_KEY, "Api-key", Wording::TEXT},
    {FieldId::DEVICE_ID_HIGH_LOW, "设备ID高位和低位", Wording::NUMBER},
    {FieldId::USER_ID, "用户ID", Wording::TEXT},
    {FieldId::AUTH_INFO, "Auth-info", Wording::TEXT},
    {FieldId::RESPONSE_FLAGS, "标志位", Wording::TABLE},
    {FieldId::RETURN_CODE, "返回码", Wording::TABLE},
    {FieldId::AUTH_CODE, "授权码", Wording::TEXT},
    {FieldId::PUSH_DATA, "数据", Wording::NOT_PRINTED},
    {FieldId::CLOSE_CODE, "连接关闭错误码", Wording::NUMBER},
    {FieldId::SAVE_FLAGS, "标志", Wording::TABLE},
    {FieldId::MESSAGE_NUMBER, "消息编号", Wording::NUMBER},
    {FieldId::DATA_TYPE, "数据类型格式", Wording::TABLE},
    {FieldId::JSON_TEXT, "json数据", Wording::TEXT},
    {FieldId::DESCRIPTION, "数据描述", Wording::TEXT},
    {FieldId::DATA_LENGTH, "数据长度", Wording::SIGNED_NUMBER},
    {FieldId::BINARY_DATA, "Binary数据", Wording::NOT_PRINTED},
    {FieldId::TEXT_LENGTH, "分号间隔字符串格式长度", Wording::NUMBER},
    {FieldId::CUSTOM_BYTES, "分号间隔字符串格式 前两个自定义字节", Wording::TEXT},
    {FieldId::TEXT, "分号间隔字符串格式", Wording::TEXT},
    {FieldId::DEFAULT_TIME, "默认时间", Wording::TIME},
    {FieldId::POINT_COUNT, "浮点数据点个数", Wording::NUMBER},
    {FieldId::STREAM, "数据流名称", Wording::NUMBER},
    {FieldId::FLOAT_VALUE, "浮点数据", Wording::FLOAT},
    {FieldId::ACK_FLAGS, "标志位", Wording::TABLE},
    {FieldId::ACK_NUMBER, "确认消息编号", Wording::NUMBER},
    {FieldId::ACK_RESULT, "成功指示位", Wording::TABLE},
    {FieldId::COMMAND_ID, "命令ID", Wording::TEXT},
    {FieldId::BODY_LENGTH, "消息命令体长度", Wording::SIGNED_NUMBER},
    {FieldId::BODY, "消息命令体内容", Wording::NOT_PRINTED},
}};

// Checked at compile time. With too few entries the rest of the array would be zero-filled and
// fail the index comparison, and the final test ties the table's size to BODY being the last
// FieldId.
constexpr bool InFieldIdOrder() {
    for (size_t i = 0; i < FIELD_WORDS.size(); ++i)
        if (static_cast<size_t>(FIELD_WORDS[i].id) != i) return false;
    return static_cast<size_t>(FieldId::BODY) + 1 == FIELD_WORDS.size();
}
static_assert(InFieldIdOrder(), "FIELD_WORDS must list every FieldId in order");

// Indexes without a search or bounds check, which holds only because the static_assert below the
// table keeps position and id equal.
const FieldWords& WordsOf(FieldId id) { return FIELD_WORDS[static_cast<size_t>(id)]; }

// The catalogue's text for a value the reader has already found in the table.
std::string TableText(const PacketRecord& record, FieldId id, uint32_t value) {
    // The two-way choices do not verify the value: whatever is not the API key flag gets the auth
    // info text, and every nonzero acknowledgement result gets the failure text. The reader must
    // have rejected other values beforehand.
    switch (id) {
        case FieldId::TYPE: {
            const MessageTypeInfo* info = FindMessageType(static_cast<uint8_t>(value));
            return info != nullptr ? std::string(info->label) : std::string();
        }
        case FieldId::CONNECT_FLAGS:
            return std::string(value == CONNECT_FLAGS_API_KEY ? CONNECT_FLAGS_API_KEY_TEXT
                                                              : CONNECT_FLAGS_AUTH_INFO_TEXT);
        case FieldId::RESPONSE_FLAGS: return std::string(CONNRESP_FLAG_TEXTS.at(value));
        case FieldId::RETURN_CODE: return std::string(CONNECT_RETURN_TEXTS.at(value));
        // Looks up record.flags and ignores value, unlike the other cases.
        case FieldId::SAVE_FLAGS: return std::string(FindSaveFlags(record.flags).text);
        case FieldId::DATA_TYPE: {
            const SaveDataTypeInfo* info = FindSaveDataType(static_cast<uint8_t>(value));
            // The number comes before the heading, so type 3 gives "3, " and then its heading.
            return std::to_string(value) + ", " + std::string(info != nullptr ? info->heading : "");
        }
        case FieldId::ACK_FLAGS:
            return std::string(value == SAVE_ACK_FLAG ? SAVE_ACK_FLAG_TEXT : SAVE_NO_ACK_FLAG_TEXT);
        case FieldId::ACK_RESULT:
            return std::string(value == 0 ? SAVE_ACK_SUCCESS_TEXT : SAVE_ACK_FAILURE_TEXT);
        default: return std::to_string(value);
    }
}

std::string TimeText(const PacketTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, TIME_FORMAT, time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::string FloatText(uint32_t bits) {
    char text[64];  // the widest float in "%f" takes 47 characters
    std::snprintf(text, sizeof text, FLOAT_FORMAT, static_cast<double>(std::bit_cast<float>(bits)));
    return text;
}

}  // namespace

Wording FieldWording(FieldId id) { return WordsOf(id).wording; }

std::string FieldLabel(FieldId id, FieldPart part) {
    std::string label(WordsOf(id).label);
    // The count of DEVICE_ID thus reads "设备ID长度", the same suffix rule as TakeStringField uses.
    if (part == FieldPart::LENGTH) label += LENGTH_SUFFIX;
    return label;
}

std::string MissingLabel(FieldId id, FieldPart part) {
    // Only the text itself has this special wording; when its count is what could not be read, the
    // ordinary label with the suffix is used.
    if (id == FieldId::TEXT && part == FieldPart::VALUE) return "分号间隔字符串格式 无字符串";
    return FieldLabel(id, part);
}

std::string ShownText(std::span<const uint8_t> bytes, WireEncoding encoding) {
    return FromWireText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, encoding);
}

std::string FieldValueText(const PacketRecord& record, const RecordField& field, WireEncoding encoding) {
    if (field.part == FieldPart::LENGTH) return std::to_string(field.number);
    switch (FieldWording(field.id)) {
        case Wording::NUMBER: return std::to_string(field.number);
        case Wording::SIGNED_NUMBER: return std::to_string(static_cast<int32_t>(field.number));
        case Wording::TEXT: return ShownText(FieldBytes(record, field), encoding);
        case Wording::NOT_PRINTED: return std::string(NOT_PRINTED_TEXT);
        case Wording::TABLE: return TableText(record, field.id, field.number);
        case Wording::TIME: return TimeText(record.time);
        case Wording::FLOAT: return FloatText(field.number);
    }
    return {};
}

}  // namespace jrv
