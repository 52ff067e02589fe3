// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger's encode action ("生成编码") without any window: from the message
// type and its subtype and the texts of the editor panel in use to either a
// packet's hexadecimal text or the message a user must see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/message_catalogue.h"
#include "codec/wire_text.h"

namespace jrv {

// The editor panel texts as typed (UTF-8). Only those of the panel in use are read.
struct EncodeFields {
    std::string deviceId, apiKey;     // connect, first method
    std::string projectId, authInfo;  // connect, second method
    std::string targetDeviceId;       // push data and save data
    std::string dataOrPath;           // push data, binary save data
    // Data given outright (a file's bytes read by the caller): used instead of
    // dataOrPath, never taken as a path.
    std::optional<std::vector<uint8_t>> dataBytes;
    std::string messageNumber, dataText, description, defaultTime;  // save data
};

// Never both texts: a packet, a refusal, or neither when the message needs a
// subtype and has none.
struct EncodeResult {
    std::string hexText;  // the packet's "0X%02X " text, or empty
    std::string message;  // the message-box text of a refusal, or empty
    std::string caption;  // PROMPT_CAPTION with a message
};

inline constexpr std::string_view PROMPT_CAPTION = "提示";

// The refusals, in the order a user meets them.
inline constexpr std::string_view TEXT_BAD_MESSAGE_TYPE = "非法消息类型";
inline constexpr std::string_view TEXT_BAD_MESSAGE_NUMBER = "消息编码值格式错误，其范围0-65535";
inline constexpr std::string_view TEXT_BAD_DESCRIPTION = "描述字符串不符合json格式";
inline constexpr std::string_view TEXT_BAD_DEFAULT_TIME = "默认时间格式错误";
inline constexpr std::string_view TEXT_BAD_JSON = "json字符串不符合json格式";
// A form failure reads TEXT_BAD_JSON, the form's number, "\r\n", the
// validator's detail and the form's example.
inline constexpr std::string_view TEXT_BAD_FLOATS =
    "float字符串格式错误!\n示例:1,0.5;100,-0.9;2,8\n"
    "本客户端中为方便输入，以英文逗号分割数据流名称和浮点数，以英文分号分割数据流.";
// Also given for a text too long for its string field (65535 wire bytes) and a
// push data too long for any packet.
inline constexpr std::string_view TEXT_ENCODE_FAILED = "编码失败";

// The typed texts that become wire text, for naming the one refused.
enum class EncodeField {
    DEVICE_ID,
    API_KEY,
    PROJECT_ID,
    AUTH_INFO,
    TARGET_DEVICE_ID,
    DATA_OR_PATH,
    DESCRIPTION,
    DATA_TEXT
};

struct UnwritableField {
    EncodeField field;
    std::string character;  // as CharacterName gives it, "U+E78D"
};

// The first field the message uses, in the panel's order, that holds a
// character the encoding cannot hold; a data-or-path naming a readable regular
// file and data given outright are bytes, not text, and always fit.
std::optional<UnwritableField> FindUnwritableField(uint8_t messageType, uint8_t subtype, const EncodeFields& fields,
                                                   WireEncoding encoding);
// The message-box text EncodeMessage refuses such a field with:
// "设备ID中的字符 U+E78D 无法用 GBK 编码".
std::string UnwritableFieldText(const UnwritableField& unwritable, WireEncoding encoding);

// messageType is MSG_CONNECT, MSG_PUSH_DATA, MSG_SAVE_DATA or MSG_PING; any
// other byte is refused as no message type. subtype is the connect flags of the
// method (CONNECT_FLAGS_API_KEY or CONNECT_FLAGS_AUTH_INFO) or the save-data
// type (1..7); any other value means none chosen. Push data and ping ignore it.
// Typed texts become wire bytes in `encoding` before any length is counted;
// JSON texts are parsed and validated as UTF-8 and converted after printing.
// A data-or-path field that names a readable regular file stands for the file's
// whole content. A text with a character the encoding cannot hold is refused
// (FindUnwritableField), never sent altered.
EncodeResult EncodeMessage(uint8_t messageType, uint8_t subtype, const EncodeFields& fields,
                           WireEncoding encoding = DEFAULT_WIRE_ENCODING);

}  // namespace jrv
