// The simulated server's constants and the texts of its log and of its
// message boxes (which the page shows; the logic only gives them back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jrv {

constexpr int64_t IDLE_LIMIT = 240;  // seconds of silence a device is allowed
constexpr int IDLE_CHECK_PERIOD_MS = 5000;
inline constexpr std::string_view COMMAND_ID = "80c199e2-7da1-596f-aa02-1a5a4e0edc6b";
constexpr size_t MAX_COMMAND_FILE = 65535;

constexpr uint8_t MALFORMED_STREAM_REASON = 5;
constexpr uint8_t IDLE_CLOSE_REASON = 0;

// Log lines. Most name a device: "<verb><id> [<address>:<port>] -- <what>".
inline constexpr std::string_view RECEIVED_FROM_DEVICE = " 接收到设备";
inline constexpr std::string_view SENT_TO_DEVICE = " 发送到设备";
inline constexpr std::string_view DROPPED_DEVICE = " 断开设备";
inline constexpr std::string_view DEVICE_LEFT_TEXT = "主动与服务器断开";
inline constexpr std::string_view DEVICE_IDLE_TEXT = "长时间未进行任何数据传输,服务器主动断开";
inline constexpr std::string_view COMMAND_SENT_TEXT = "成功下发命令请求";
inline constexpr std::string_view MALFORMED_STREAM_TEXT = " 连接断开 - 不符合JRV协议";

// Message-box texts of the command push (caption "提示").
inline constexpr std::string_view PUSH_NO_SELECTION_TEXT = "请先在列表中选择需要发送数据的设备ID!";
inline constexpr std::string_view PUSH_FILE_TOO_LARGE_TEXT = "文件大小超过了64K";
inline constexpr std::string_view PUSH_EMPTY_TEXT = "请输入您要下发命令的数据或者文件路径";
inline constexpr std::string_view PUSH_SEND_FAILED_TEXT = "命令请求发送失败";

}  // namespace jrv
