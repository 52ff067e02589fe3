// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/panel_fields.h"

#include <algorithm>
#include <array>

#include "codec/message_catalogue.h"

namespace jrv {
namespace {

using F = EncodeFields;

// The order of the rows is also the order in which PrintMessage writes the fields to the file.
constexpr std::array<PanelField, 2> CONNECT_API_KEY_FIELDS = {{
    {"deviceId", &F::deviceId, BoxKind::ONE_LINE},
    {"apiKey", &F::apiKey, BoxKind::ONE_LINE},
}};
constexpr std::array<PanelField, 2> CONNECT_AUTH_INFO_FIELDS = {{
    {"projectId", &F::projectId, BoxKind::ONE_LINE},
    {"authInfo", &F::authInfo, BoxKind::ONE_LINE},
}};
constexpr std::array<PanelField, 2> PUSH_DATA_FIELDS = {{
    {"targetDeviceId", &F::targetDeviceId, BoxKind::ONE_LINE},
    {"dataOrPath", &F::dataOrPath, BoxKind::ONE_LINE},
}};
// The binary panel's message-number box takes any characters; the JSON panel's digits only.
constexpr std::array<PanelField, 4> TRANS_BIN_DATA_FIELDS = {{
    {"targetDeviceId", &F::targetDeviceId, BoxKind::ONE_LINE},
    {"description", &F::description, BoxKind::ONE_LINE},
    {"messageNumber", &F::messageNumber, BoxKind::ONE_LINE},
    {"dataOrPath", &F::dataOrPath, BoxKind::ONE_LINE},
}};
constexpr std::array<PanelField, 4> TRANS_JSON_DATA_FIELDS = {{
    {"targetDeviceId", &F::targetDeviceId, BoxKind::ONE_LINE},
    {"defaultTime", &F::defaultTime, BoxKind::ONE_LINE},
    {"messageNumber", &F::messageNumber, BoxKind::DIGITS},
    {"dataText", &F::dataText, BoxKind::MULTI_LINE},
}};

// The set reader uses the row it finds without a null check, so each type and variant it admits
// needs a row here. Rows of one type must share one name, because MessageTypeName returns the name
// of the first.
constexpr std::array<MessageKind, 11> MESSAGE_KINDS = {{
    {MSG_CONNECT, CONNECT_FLAGS_API_KEY, "connect", CONNECT_API_KEY_FIELDS},
    {MSG_CONNECT, CONNECT_FLAGS_AUTH_INFO, "connect", CONNECT_AUTH_INFO_FIELDS},
    {MSG_PUSH_DATA, 0, "pushData", PUSH_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_JSON_FORM1, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_BINARY, "saveData", TRANS_BIN_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_JSON_FORM2, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_JSON_FORM3, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_DELIMITED, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_DELIMITED_TIME, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_SAVE_DATA, SAVE_FLOAT_TIME, "saveData", TRANS_JSON_DATA_FIELDS},
    {MSG_PING, 0, "ping", {}},
}};

struct NamedFlags {
    std::string_view name;
    uint8_t flags;
};
constexpr std::array<NamedFlags, 2> CONNECT_METHODS = {{
    {"apiKey", CONNECT_FLAGS_API_KEY},
    {"authInfo", CONNECT_FLAGS_AUTH_INFO},
}};

}  // namespace

// Both values must match: MSG_PING with variant 1 has no row and gives nullptr.
const MessageKind* FindMessageKind(uint8_t type, uint8_t variant) {
    for (const MessageKind& kind : MESSAGE_KINDS)
        if (kind.type == type && kind.variant == variant) return &kind;
    return nullptr;
}

// The first row with the name settles the type; the variant has to come from elsewhere. On false,
// type keeps its old value.
bool MessageTypeFromName(std::string_view name, uint8_t& type) {
    for (const MessageKind& kind : MESSAGE_KINDS) {
        if (kind.name == name) {
            type = kind.type;
            return true;
        }
    }
    return false;
}

std::string_view MessageTypeName(uint8_t type) {
    for (const MessageKind& kind : MESSAGE_KINDS)
        if (kind.type == type) return kind.name;
    return {};
}

bool ConnectMethodFromName(std::string_view name, uint8_t& flags) {
    for (const NamedFlags& method : CONNECT_METHODS) {
        if (method.name == name) {
            flags = method.flags;
            return true;
        }
    }
    return false;
}

std::string_view ConnectMethodName(uint8_t flags) {
    for (const NamedFlags& method : CONNECT_METHODS)
        if (method.flags == flags) return method.name;
    return {};
}

namespace {

// UTF-16 code units of a UTF-8 text: what a one-line box counts.
size_t Utf16Length(std::string_view utf8) {
    // "é" (C3 A9) counts 1, for its lead byte alone. A four-byte character such as F0 9F 98 80
    // passes both tests on its lead byte and counts 2.
    size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // a lead byte or ASCII
        if ((byte & 0xF8) == 0xF0) ++units;  // beyond the basic plane: a surrogate pair
    }
    return units;
}

}  // namespace

std::string_view BoxRefusal(BoxKind box, std::string_view text) {
    // Length is tested first, so a text that is both too long and broken into lines is refused for
    // its length. Multi-line boxes have no limit here.
    if (box != BoxKind::MULTI_LINE && Utf16Length(text) > MAX_LINE_BOX_LENGTH) return "超过一行输入框的长度上限32767";
    const bool lineBreak = text.find_first_of("\r\n") != std::string_view::npos;
    switch (box) {
        case BoxKind::ONE_LINE: return lineBreak ? "一行的输入框不能含换行" : "";
        case BoxKind::DIGITS:
            // An empty text passes, as all_of holds for no characters. A line break is refused
            // here as a character that is no digit.
            return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })
                       ? ""
                       : "此输入框只接受数字0-9";
        case BoxKind::MULTI_LINE: return "";
    }
    return "";
}

}  // namespace jrv
