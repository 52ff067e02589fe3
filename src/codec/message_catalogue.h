// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The JRV message catalogue: type bytes, code tables and the texts shown for them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace jrv {

// The TCP port the device cloud listens on.
constexpr uint16_t JRV_DEFAULT_PORT = 876;

// Message type bytes (the whole first byte of a packet).
constexpr uint8_t MSG_CONNECT = 0x10;
constexpr uint8_t MSG_CONNECT_RESP = 0x20;
constexpr uint8_t MSG_PUSH_DATA = 0x30;
constexpr uint8_t MSG_CLOSE = 0x40;
constexpr uint8_t MSG_SAVE_DATA = 0x80;
constexpr uint8_t MSG_SAVE_DATA_RESP = 0x90;
constexpr uint8_t MSG_CMD_REQ = 0xA0;
constexpr uint8_t MSG_CMD_RESP = 0xB0;
constexpr uint8_t MSG_PING = 0xC0;
constexpr uint8_t MSG_PING_RESP = 0xD0;

struct MessageTypeInfo {
    uint8_t type;
    std::string_view label;  // the name the listing prints for the type
    bool sentByDevice;       // one of the five a device sends
};

inline constexpr std::array<MessageTypeInfo, 10> MESSAGE_TYPES = {{
    {MSG_CONNECT, "连接设备云消息", true},
    {MSG_CONNECT_RESP, "连接设备云响应消息", false},
    {MSG_PUSH_DATA, "PushData消息", true},
    {MSG_CLOSE, "连接关闭消息", false},
    {MSG_SAVE_DATA, "SaveData消息", true},
    {MSG_SAVE_DATA_RESP, "SaveData响应消息", false},
    {MSG_CMD_REQ, "命令请求消息", false},
    {MSG_CMD_RESP, "命令响应消息", true},
    {MSG_PING, "Ping消息", true},
    {MSG_PING_RESP, "Ping响应消息", false},
}};

// nullptr for a byte that is no message type.
const MessageTypeInfo* FindMessageType(uint8_t type);

// Connect request.
inline constexpr std::string_view PROTOCOL_NAME = "JRV";
constexpr uint8_t PROTOCOL_VERSION = 1;
constexpr uint8_t CONNECT_FLAGS_API_KEY = 0x40;
constexpr uint8_t CONNECT_FLAGS_AUTH_INFO = 0xC0;
constexpr uint16_t KEEP_ALIVE = 300;
inline constexpr std::string_view CONNECT_FLAGS_API_KEY_TEXT = "第一种连接方式";
inline constexpr std::string_view CONNECT_FLAGS_AUTH_INFO_TEXT = "第二种连接方式";

// Connect response.
constexpr uint8_t CONNRESP_FLAG_AUTH_CODE = 1;
inline constexpr std::array<std::string_view, 2> CONNRESP_FLAG_TEXTS = {
    "后面消息体无授权码",
    "后面消息体携带有授权码",
};

// ConnectReturnCode, the connect response's return code.
constexpr uint8_t CONNECT_RETURN_ACCEPTED = 0;
constexpr uint8_t CONNECT_RETURN_PROTOCOL_ERROR = 1;
constexpr uint8_t CONNECT_RETURN_DEVICE_ID_REFUSED = 2;
constexpr uint8_t CONNECT_RETURN_SERVER_FAILURE = 3;
constexpr uint8_t CONNECT_RETURN_USER_ID_REFUSED = 4;
constexpr uint8_t CONNECT_RETURN_UNAUTHORISED = 5;
constexpr uint8_t CONNECT_RETURN_AUTH_CODE_INVALID = 6;
constexpr uint8_t CONNECT_RETURN_NOT_ASSIGNED = 7;
constexpr uint8_t CONNECT_RETURN_ALREADY_ACTIVATED = 8;
constexpr uint8_t CONNECT_RETURN_REPEATED = 9;

// The texts of the return codes: the index is the code; codes above 9 are invalid.
inline constexpr std::array<std::string_view, 10> CONNECT_RETURN_TEXTS = {
    "连接成功",
    "验证失败，协议错误",
    "验证失败，设备ID鉴权失败",
    "验证失败，服务器失败",
    "验证失败，用户ID鉴权失败",
    "验证失败，未授权",
    "验证失败，授权码无效",
    "验证失败，激活码未分配",
    "验证失败，该设备已被激活",
    "验证失败，重复发送连接请求包",
};

// Save data flags.
constexpr uint8_t SAVE_FLAG_DEVICE_ID = 0x80;
constexpr uint8_t SAVE_FLAG_MSG_NUMBER = 0x40;

struct SaveFlagsInfo {
    uint8_t flags;
    std::string_view text;
};
inline constexpr std::array<SaveFlagsInfo, 4> SAVE_FLAGS = {{
    {0x80, "有设备ID,无消息编号"},
    {0xC0, "有设备ID,有消息编号"},
    {0x40, "无设备ID,有消息编号"},
    {0x00, "无设备ID,无消息编号"},
}};

// Only the four values of the table are recognised; any other byte reads as 0x00.
const SaveFlagsInfo& FindSaveFlags(uint8_t flags);

// SaveDataType.
constexpr uint8_t SAVE_JSON_FORM1 = 1;
constexpr uint8_t SAVE_BINARY = 2;
constexpr uint8_t SAVE_JSON_FORM2 = 3;
constexpr uint8_t SAVE_JSON_FORM3 = 4;
constexpr uint8_t SAVE_DELIMITED = 5;
constexpr uint8_t SAVE_DELIMITED_TIME = 6;
constexpr uint8_t SAVE_FLOAT_TIME = 7;

struct SaveDataTypeInfo {
    uint8_t type;
    std::string_view editorLabel;
    std::string_view heading;  // the listing shows "%d, " and this text
};
inline constexpr std::array<SaveDataTypeInfo, 7> SAVE_DATA_TYPES = {{
    {SAVE_JSON_FORM1, "数据类型一：Json数据1", "json"},
    {SAVE_BINARY, "数据类型二：二进制数据", "binary"},
    {SAVE_JSON_FORM2, "数据类型三：Json数据2", "json"},
    {SAVE_JSON_FORM3, "数据类型四：Json数据3", "json"},
    {SAVE_DELIMITED, "数据类型五：分号间隔字符串", "逗号分割协议"},
    {SAVE_DELIMITED_TIME, "数据类型六：分号间隔字符串（带默认时间戳）", "逗号分割协议(带默认时间)"},
    {SAVE_FLOAT_TIME, "数据类型七：Float数据（带默认时间戳）", "浮点数据(带默认时间)"},
}};

// nullptr for 0 and 8..255.
const SaveDataTypeInfo* FindSaveDataType(uint8_t type);

// Save-data response.
constexpr uint8_t SAVE_ACK_FLAG = 0x40;
inline constexpr std::string_view SAVE_ACK_FLAG_TEXT = "有确认消息指示位";
inline constexpr std::string_view SAVE_NO_ACK_FLAG_TEXT = "无确认消息标志位";
inline constexpr std::string_view SAVE_ACK_SUCCESS_TEXT = "成功";
inline constexpr std::string_view SAVE_ACK_FAILURE_TEXT = "失败";

// The largest binary save data and description the builder accepts.
constexpr uint32_t MAX_BINARY_DATA = 3145728;
constexpr uint32_t MAX_STRING_FIELD = 65535;

}  // namespace jrv
