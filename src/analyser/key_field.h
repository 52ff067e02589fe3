// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The field a packet is named by in one line, beside its type: the Wireshark
// dissector's Info column and the window's one-line log summaries show the
// same one, worded as the listing words it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/message_descriptors.h"
#include "codec/wire_text.h"

namespace jrv {

// The ids of the message's key fields, the first that a packet holds being its
// key: a message number, else a device ID, a user ID, a code, a text, a data type.
std::vector<FieldId> KeyFields(const MessageDescriptor& message);

// The label and value of the packet's key field, as its listing words them;
// false for a packet whose listing shows a fault, or that holds no key field.
bool ReadKeyField(std::span<const uint8_t> packet, WireEncoding encoding, std::string& label, std::string& value);

}  // namespace jrv
