// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The choices of the debugger's two combo boxes ("消息类型" and its subtype),
// the editor panel each choice uses and the message each choice encodes.
// Indices count from 0, as the boxes do; -1 or any other index out of range
// means nothing is chosen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/message_catalogue.h"

namespace jrv {

constexpr int MESSAGE_INDEX_CONNECT = 0;
constexpr int MESSAGE_INDEX_PUSH_DATA = 1;
constexpr int MESSAGE_INDEX_SAVE_DATA = 2;
constexpr int MESSAGE_INDEX_PING = 3;

inline constexpr std::array<std::string_view, 4> MESSAGE_TYPE_LABELS = {"Connect", "PushData", "SaveData", "Ping"};

constexpr int CONNECT_INDEX_API_KEY = 0;
constexpr int CONNECT_INDEX_AUTH_INFO = 1;

inline constexpr std::array<std::string_view, 2> CONNECT_METHOD_LABELS = {
    "连接方式一：设备ID + ApiKey",
    "连接方式二：项目ID + AuthInfo",
};

// SaveData subtype i is data type SAVE_DATA_TYPES[i].type.
inline constexpr auto SAVE_DATA_LABELS = [] {
    std::array<std::string_view, SAVE_DATA_TYPES.size()> labels{};
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = SAVE_DATA_TYPES[i].editorLabel;
    return labels;
}();

// The subtype labels of a message type: empty for PushData, Ping and no choice.
std::span<const std::string_view> SubtypeLabels(int typeIndex);

// The editor panels, named after their views.
enum class EditorPanel {
    NONE,
    PING,               // CPinView
    CONNECT_API_KEY,    // CConnectReqApiView
    CONNECT_AUTH_INFO,  // CConnectReqAuthInfoView
    PUSH_DATA,          // CPushDataView
    TRANS_BIN_DATA,     // CTransBinDataView
    TRANS_JSON_DATA,    // CTransJsonDataView
};

// The panel whose fields a choice uses; NONE when nothing is chosen. The subtype
// does not matter for PushData and Ping.
EditorPanel EditorPanelFor(int typeIndex, int subtypeIndex);

// The save-data type byte (1..7) of a SaveData subtype index; 0 when out of range.
uint8_t SaveDataTypeOfSubtype(int subtypeIndex);

// True for the SaveData subtypes that use the default time (data types 6 and 7).
bool UsesDefaultTime(int typeIndex, int subtypeIndex);

// The message type a type index encodes; 0 (no message) when out of range.
uint8_t MessageTypeOfIndex(int typeIndex);

// The subtype EncodeMessage takes for a choice: the connect flags of a connect
// method, the data type of a SaveData subtype; 0 when none is chosen or the
// message has no subtypes.
uint8_t EncodeSubtypeOf(int typeIndex, int subtypeIndex);

}  // namespace jrv
