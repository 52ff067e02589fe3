// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Stored messages and the encode action: the fields of a message's panel, the
// file it would send, and its encoding. (The debugger's list positions for a
// message are the window's: ui/panel_choice.h.)
#pragma once

#include "msgset/message_set.h"

namespace jrv {

// Copies only the fields of the message's panel from `fields`.
void TakePanelFields(StoredMessage& message, const EncodeFields& fields);

// The data-or-path text of a message when it names a file whose content the
// encode action would send; empty otherwise. A set from elsewhere must not
// send local files unseen, so the callers ask before such a message goes.
std::string FileNamedBy(const StoredMessage& message);

// The encode action ("生成编码") on the stored fields.
EncodeResult EncodeStoredMessage(const StoredMessage& message, WireEncoding encoding);

}  // namespace jrv
