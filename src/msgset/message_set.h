// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A message set: the server, the text encoding and a list of named messages,
// each kept as its editor panel's fields exactly as typed, so a message can be
// edited again later. Messages are keyed by protocol values, never by the
// positions of the debugger's lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "payload/encode_message.h"

namespace jrv {

constexpr int SET_FORMAT_VERSION = 1;
constexpr int DEFAULT_ANSWER_WITHIN_MS = 2000;
constexpr int MAX_SET_PORT = 999999;  // what the page's port box admits

// What a message of a sequence waits for after it is sent.
enum class ExpectKind { NONE, RETURN_CODE, ANY_ANSWER };

struct Expectation {
    ExpectKind kind = ExpectKind::NONE;
    int returnCode = 0;  // RETURN_CODE: 0..255
    int withinMs = DEFAULT_ANSWER_WITHIN_MS;

    bool operator==(const Expectation&) const = default;
};

struct StoredMessage {
    std::string name;
    uint8_t type = MSG_PING;  // MSG_CONNECT, MSG_PUSH_DATA, MSG_SAVE_DATA or MSG_PING
    // Connect: CONNECT_FLAGS_API_KEY or CONNECT_FLAGS_AUTH_INFO; save data: the
    // data type 1..7; otherwise 0.
    uint8_t variant = 0;
    EncodeFields fields;  // only those of the message's panel are kept
    int delayMs = 0;      // waited before the message is sent in a sequence
    Expectation expect;
};

struct MessageSet {
    std::string host = "localhost";
    int port = JRV_DEFAULT_PORT;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<StoredMessage> messages;
};

bool operator==(const EncodeFields& a, const EncodeFields& b);
bool operator==(const StoredMessage& a, const StoredMessage& b);
bool operator==(const MessageSet& a, const MessageSet& b);

// The index of the message named so, or -1.
int FindStoredMessage(const MessageSet& set, std::string_view name);

// A name not yet used in the set: base, or base with " 2", " 3", ...
std::string UniqueMessageName(const MessageSet& set, std::string_view base);

}  // namespace jrv
