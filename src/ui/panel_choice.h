// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A stored message to the debugger's list positions that show its panel, and back.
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

}  // namespace jrv
