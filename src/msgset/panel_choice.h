// The one meeting point of stored messages and the debugger's choice lists:
// a stored message to the list positions that show its panel and back, and
// its encoding by the encode action.
#pragma once

#include "msgset/message_set.h"

namespace jrv {

struct PanelChoice {
    int typeIndex = -1;
    int subtypeIndex = -1;
};

// False for a message no panel takes.
bool ChoiceOfMessage(const StoredMessage& message, PanelChoice& choice);
// The type and variant of a choice; false when nothing usable is chosen.
bool MessageOfChoice(const PanelChoice& choice, StoredMessage& message);

// Copies only the fields of the message's panel from `fields`.
void TakePanelFields(StoredMessage& message, const EncodeFields& fields);

// The data-or-path text of a message when it names a file whose content the
// encode action would send; empty otherwise. A set from elsewhere must not
// send local files unseen, so the callers ask before such a message goes.
std::string FileNamedBy(const StoredMessage& message);

// The encode action ("生成编码") on the stored fields.
EncodeResult EncodeStoredMessage(const StoredMessage& message, WireEncoding encoding);

}  // namespace jrv
