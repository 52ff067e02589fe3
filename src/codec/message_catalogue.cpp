// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/message_catalogue.h"

namespace jrv {

const MessageTypeInfo* FindMessageType(uint8_t type) {
    for (const auto& info : MESSAGE_TYPES)
        if (info.type == type) return &info;
    return nullptr;
}

const SaveFlagsInfo& FindSaveFlags(uint8_t flags) {
    for (const auto& info : SAVE_FLAGS)
        if (info.flags == flags) return info;
    return SAVE_FLAGS.back();
}

const SaveDataTypeInfo* FindSaveDataType(uint8_t type) {
    if (type < SAVE_JSON_FORM1 || type > SAVE_FLOAT_TIME) return nullptr;
    // Rows follow type order from 1: type 3 is index 2.
    return &SAVE_DATA_TYPES[type - 1];
}

}  // namespace jrv
