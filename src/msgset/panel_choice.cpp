// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/panel_choice.h"

#include "msgset/panel_fields.h"
#include "payload/encode_data_or_path.h"

namespace jrv {

// type and variant must be set first, since they pick the panel. The fields are cleared before the
// copy, so `fields` must not be the message's own.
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
    // Every result but NOT_A_FILE counts as naming a file.
    if (!dataOrPath || ReadDataFile(message.fields.dataOrPath, 0, ignored) == DataFileRead::NOT_A_FILE) return {};
    return message.fields.dataOrPath;
}

EncodeResult EncodeStoredMessage(const StoredMessage& message, WireEncoding encoding) {
    // A message no panel takes is refused as no message type.
    if (!FindMessageKind(message.type, message.variant)) return EncodeMessage(0, 0, {}, encoding);
    return EncodeMessage(message.type, message.variant, message.fields, encoding);
}

}  // namespace jrv
