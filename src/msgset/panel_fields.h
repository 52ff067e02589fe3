// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Which editor panel a stored message fills and which of its fields that
// panel holds: the table the message-set file is read and written by.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "payload/encode_message.h"

namespace jrv {

// A one-line box holds at most this many UTF-16 units.
constexpr size_t MAX_LINE_BOX_LENGTH = 32767;

// What a panel's box takes.
enum class BoxKind {
    ONE_LINE,    // no line breaks
    DIGITS,      // one line of digits 0-9 only
    MULTI_LINE,  // any text
};

struct PanelField {
    std::string_view key;  // the member name in the file
    std::string EncodeFields::*member;
    BoxKind box;
};

struct MessageKind {
    uint8_t type;
    uint8_t variant;
    std::string_view name;  // "connect", "pushData", "saveData", "ping"
    std::span<const PanelField> fields;
};

// The kind of a stored message; nullptr for a type or variant no panel takes.
const MessageKind* FindMessageKind(uint8_t type, uint8_t variant);

// "connect" and friends back to the type byte; false for any other name.
bool MessageTypeFromName(std::string_view name, uint8_t& type);
std::string_view MessageTypeName(uint8_t type);

// Connect methods by name: "apiKey" or "authInfo".
bool ConnectMethodFromName(std::string_view name, uint8_t& flags);
std::string_view ConnectMethodName(uint8_t flags);

// Empty when the text fits the box; otherwise why it does not.
std::string_view BoxRefusal(BoxKind box, std::string_view text);

}  // namespace jrv
