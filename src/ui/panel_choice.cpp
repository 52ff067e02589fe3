// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/panel_choice.h"

#include "msgset/panel_fields.h"
#include "ui/encode_choices.h"

namespace jrv {

bool ChoiceOfMessage(const StoredMessage& message, PanelChoice& choice) {
    if (!FindMessageKind(message.type, message.variant)) return false;
    switch (message.type) {
        case MSG_CONNECT:
            choice = {MESSAGE_INDEX_CONNECT,
                      message.variant == CONNECT_FLAGS_API_KEY ? CONNECT_INDEX_API_KEY : CONNECT_INDEX_AUTH_INFO};
            return true;
        case MSG_PUSH_DATA: choice = {MESSAGE_INDEX_PUSH_DATA, 0}; return true;
        case MSG_SAVE_DATA:
            // The position is found by mapping each one forward until it gives the variant, so the
            // list order is kept in SaveDataTypeOfSubtype alone.
            for (size_t i = 0; i < SAVE_DATA_TYPES.size(); ++i) {
                if (SaveDataTypeOfSubtype(static_cast<int>(i)) == message.variant) {
                    choice = {MESSAGE_INDEX_SAVE_DATA, static_cast<int>(i)};
                    return true;
                }
            }
            return false;
        case MSG_PING: choice = {MESSAGE_INDEX_PING, 0}; return true;
        default: return false;
    }
}

bool MessageOfChoice(const PanelChoice& choice, StoredMessage& message) {
    const uint8_t type = MessageTypeOfIndex(choice.typeIndex);
    // Push data and ping pass with whatever variant comes back, even 0, because they have no
    // subtype to choose.
    const uint8_t variant = EncodeSubtypeOf(choice.typeIndex, choice.subtypeIndex);
    // Connect and save data need their method or data type chosen.
    if (type == 0 || ((type == MSG_CONNECT || type == MSG_SAVE_DATA) && variant == 0)) return false;
    message.type = type;
    message.variant = variant;
    return true;
}

}  // namespace jrv
