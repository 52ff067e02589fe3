#include "msgset/panel_choice.h"

#include "msgset/panel_fields.h"
#include "payload/encode_choices.h"
#include "payload/encode_data_or_path.h"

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
    uint8_t type = 0;
    uint8_t variant = 0;
    switch (choice.typeIndex) {
        case MESSAGE_INDEX_CONNECT:
            if (choice.subtypeIndex == CONNECT_INDEX_API_KEY)
                variant = CONNECT_FLAGS_API_KEY;
            else if (choice.subtypeIndex == CONNECT_INDEX_AUTH_INFO)
                variant = CONNECT_FLAGS_AUTH_INFO;
            else
                return false;
            type = MSG_CONNECT;
            break;
        case MESSAGE_INDEX_PUSH_DATA: type = MSG_PUSH_DATA; break;
        case MESSAGE_INDEX_SAVE_DATA:
            variant = SaveDataTypeOfSubtype(choice.subtypeIndex);
            if (variant == 0) return false;
            type = MSG_SAVE_DATA;
            break;
        case MESSAGE_INDEX_PING: type = MSG_PING; break;
        default: return false;
    }
    message.type = type;
    message.variant = variant;
    return true;
}

void TakePanelFields(StoredMessage& message, const EncodeFields& fields) {
    message.fields = {};
    const MessageKind* kind = FindMessageKind(message.type, message.variant);
    if (!kind) return;
    for (const PanelField& field : kind->fields) message.fields.*field.member = fields.*field.member;
}

std::string FileNamedBy(const StoredMessage& message) {
    const bool dataOrPath =
        message.type == MSG_PUSH_DATA || (message.type == MSG_SAVE_DATA && message.variant == SAVE_BINARY);
    std::vector<uint8_t> ignored;
    if (!dataOrPath || ReadDataFile(message.fields.dataOrPath, 0, ignored) == DataFileRead::NOT_A_FILE) return {};
    return message.fields.dataOrPath;
}

EncodeResult EncodeStoredMessage(const StoredMessage& message, WireEncoding encoding) {
    PanelChoice choice;
    if (!ChoiceOfMessage(message, choice)) return EncodeMessage(-1, -1, {}, encoding);
    return EncodeMessage(choice.typeIndex, choice.subtypeIndex, message.fields, encoding);
}

}  // namespace jrv
