// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The simulated server's constants and the texts of its log and of its
// message boxes (which the page shows; the logic only gives them back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/frame_length.h"

namespace jrv {

constexpr int64_t IDLE_LIMIT = 240;  // seconds of silence a device is allowed
constexpr int IDLE_CHECK_PERIOD_MS = 5000;
inline constexpr std::string_view COMMAND_ID = "80c199e2-7da1-596f-aa02-1a5a4e0edc6b";
constexpr size_t MAX_COMMAND_FILE = 65535;

constexpr size_t DEFAULT_MAX_PENDING = size_t{256} << 20;
// Bytes held for incomplete packets are counted against the budget in steps
// of this size, so a device that sends small packets never touches it.
constexpr size_t PENDING_BUDGET_STEP = 4096;
// Packets of one device handled in one turn of its network thread; the rest
// wait for the next turn, so a flooding device delays the others by no more.
constexpr size_t PACKETS_PER_TURN = 64;

// The most bytes of a packet an entry shows as hex text (serve --log-data-limit); by default, all.
constexpr size_t NO_LOG_DATA_LIMIT = SIZE_MAX;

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
// Beyond the limits the server sets itself (each after "[<address>:<port>]").
inline constexpr std::string_view PACKET_TOO_LONG_TEXT = " 连接断开 - 数据包长度超过上限";
inline constexpr std::string_view PENDING_BUDGET_TEXT = " 连接断开 - 服务器为未完成数据包保留的内存超过上限";
inline constexpr std::string_view SEND_STALLED_TEXT = "发送队列长时间已满,服务器主动断开";
inline constexpr std::string_view ANSWER_NOT_QUEUED_TEXT = "发送队列已满,应答未发出";
// The refusal of a connect request from a device already connected.
inline constexpr std::string_view REPEATED_CONNECT_TEXT = "已经建立了连接请求，请勿重复请求";
// What a second's repeats left out, after the kind's text: ",另有<n>个应答未发出".
inline constexpr std::string_view LEFT_OUT_TEXT_BEFORE = ",另有";
inline constexpr std::string_view ANSWERS_LEFT_OUT_AFTER = "个应答未发出";
inline constexpr std::string_view PACKETS_LEFT_OUT_AFTER = "个同样的数据包未列出";
// After the hex text an entry cut at the data limit: "(其余<n>字节未显示)".
inline constexpr std::string_view DATA_LEFT_OUT_BEFORE = "(其余";
inline constexpr std::string_view DATA_LEFT_OUT_AFTER = "字节未显示)";
inline constexpr std::string_view SILENT_EVICTED_TEXT = "连接后一直未发送任何数据,连接数已满,服务器主动断开以接受新连接";
inline constexpr std::string_view REFUSED_CONNECTION = " 拒绝连接";
inline constexpr std::string_view DEVICE_LIMIT_TEXT = "已达到设备数上限";
inline constexpr std::string_view DESCRIPTOR_LIMIT_TEXT = "已达到打开文件数上限";
// The log's own output stalled: " 日志输出停滞,<n>条日志未能写出".
inline constexpr std::string_view LOG_LOST_TEXT_BEFORE = " 日志输出停滞,";
inline constexpr std::string_view LOG_LOST_TEXT_AFTER = "条日志未能写出\r\n";

// Message-box texts of the command push (caption "提示").
inline constexpr std::string_view PUSH_NO_SELECTION_TEXT = "请先在列表中选择需要发送数据的设备ID!";
inline constexpr std::string_view PUSH_FILE_TOO_LARGE_TEXT = "文件大小超过了64K";
inline constexpr std::string_view PUSH_EMPTY_TEXT = "请输入您要下发命令的数据或者文件路径";
inline constexpr std::string_view PUSH_SEND_FAILED_TEXT = "命令请求发送失败";

}  // namespace jrv
