// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/encode_choices.h"

namespace jrv {

std::span<const std::string_view> SubtypeLabels(int typeIndex) {
    switch (typeIndex) {
        // The span points into a constant array that lives as long as the program, so it may be
        // kept.
        case MESSAGE_INDEX_CONNECT: return CONNECT_METHOD_LABELS;
        case MESSAGE_INDEX_SAVE_DATA: return SAVE_DATA_LABELS;
        default: return {};
    }
}

uint8_t SaveDataTypeOfSubtype(int subtypeIndex) {
    // Also catches the -1 of an empty combo box before it is used as an array index.
    if (subtypeIndex < 0 || subtypeIndex >= static_cast<int>(SAVE_DATA_TYPES.size())) return 0;
    return SAVE_DATA_TYPES[subtypeIndex].type;
}

EditorPanel EditorPanelFor(int typeIndex, int subtypeIndex) {
    switch (typeIndex) {
        case MESSAGE_INDEX_CONNECT:
            if (subtypeIndex == CONNECT_INDEX_API_KEY) return EditorPanel::CONNECT_API_KEY;
            if (subtypeIndex == CONNECT_INDEX_AUTH_INFO) return EditorPanel::CONNECT_AUTH_INFO;
            return EditorPanel::NONE;
        case MESSAGE_INDEX_PUSH_DATA: return EditorPanel::PUSH_DATA;
        case MESSAGE_INDEX_SAVE_DATA:
            // Chosen by data type, not by position, so reordering SAVE_DATA_TYPES keeps the panels
            // right. Subtype -1 gives type 0 and so NONE; each type other than SAVE_BINARY shares
            // the JSON panel.
            switch (SaveDataTypeOfSubtype(subtypeIndex)) {
                case 0: return EditorPanel::NONE;
                case SAVE_BINARY: return EditorPanel::TRANS_BIN_DATA;
                default: return EditorPanel::TRANS_JSON_DATA;
            }
        case MESSAGE_INDEX_PING: return EditorPanel::PING;
        default: return EditorPanel::NONE;
    }
}

uint8_t MessageTypeOfIndex(int typeIndex) {
    switch (typeIndex) {
        case MESSAGE_INDEX_CONNECT: return MSG_CONNECT;
        case MESSAGE_INDEX_PUSH_DATA: return MSG_PUSH_DATA;
        case MESSAGE_INDEX_SAVE_DATA: return MSG_SAVE_DATA;
        case MESSAGE_INDEX_PING: return MSG_PING;
        default: return 0;
    }
}

uint8_t EncodeSubtypeOf(int typeIndex, int subtypeIndex) {
    switch (typeIndex) {
        case MESSAGE_INDEX_CONNECT:
            if (subtypeIndex == CONNECT_INDEX_API_KEY) return CONNECT_FLAGS_API_KEY;
            if (subtypeIndex == CONNECT_INDEX_AUTH_INFO) return CONNECT_FLAGS_AUTH_INFO;
            // PushData and Ping give 0 as well, so 0 alone does not tell a missing choice from a
            // message without subtypes.
            return 0;
        case MESSAGE_INDEX_SAVE_DATA: return SaveDataTypeOfSubtype(subtypeIndex);
        default: return 0;
    }
}

bool UsesDefaultTime(int typeIndex, int subtypeIndex) {
    if (typeIndex != MESSAGE_INDEX_SAVE_DATA) return false;
    const uint8_t type = SaveDataTypeOfSubtype(subtypeIndex);
    return type == SAVE_DELIMITED_TIME || type == SAVE_FLOAT_TIME;
}

}  // namespace jrv
