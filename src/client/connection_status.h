// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The connection status texts of the debugger's client; the last one given stays
// in the page's status line.
#pragma once

#include <string_view>

namespace jrv {

inline constexpr std::string_view STATUS_NOT_CONNECTED = "连接状态：socket未连接";
inline constexpr std::string_view STATUS_CONNECT_FAILED = "连接状态：socket连接失败";
inline constexpr std::string_view STATUS_CONNECTED = "连接状态：socket连接成功";
inline constexpr std::string_view STATUS_SEND_FAILED = "连接状态：连接断开 - 发送数据失败";
inline constexpr std::string_view STATUS_RECEIVE_FAILED = "连接状态：连接断开 - 接收数据失败";
inline constexpr std::string_view STATUS_SERVER_CLOSED = "连接状态：连接断开 - 服务端主动断开";
inline constexpr std::string_view STATUS_NOT_JRV = "连接状态：连接断开 - 不符合JRV协议";
// Not one of the debugger's original texts: a packet announced more than the limit.
inline constexpr std::string_view STATUS_PACKET_TOO_LONG = "连接状态：连接断开 - 报文长度超过上限";
inline constexpr std::string_view STATUS_USER_DISCONNECTED = "连接状态：客户端主动断开连接";

}  // namespace jrv
