// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/message_set.h"

#include <tuple>

namespace jrv {
namespace {

// Ties references, so no string is copied. A field missing from this list would not count in any
// comparison.
auto Tie(const EncodeFields& f) {
    return std::tie(f.deviceId, f.apiKey, f.projectId, f.authInfo, f.targetDeviceId, f.dataOrPath, f.messageNumber,
                    f.dataText, f.description, f.defaultTime);
}

}  // namespace

bool operator==(const EncodeFields& a, const EncodeFields& b) { return Tie(a) == Tie(b); }

bool operator==(const StoredMessage& a, const StoredMessage& b) {
    return a.name == b.name && a.type == b.type && a.variant == b.variant && a.fields == b.fields &&
           a.delayMs == b.delayMs && a.expect == b.expect;
}

bool operator==(const MessageSet& a, const MessageSet& b) {
    return a.host == b.host && a.port == b.port && a.encoding == b.encoding && a.messages == b.messages;
}

int FindStoredMessage(const MessageSet& set, std::string_view name) {
    for (size_t i = 0; i < set.messages.size(); ++i)
        if (set.messages[i].name == name) return static_cast<int>(i);
    return -1;
}

// Tries base alone, then counts up from 2. With "ping" and "ping 2" taken, the result is "ping 3".
std::string UniqueMessageName(const MessageSet& set, std::string_view base) {
    std::string name(base);
    for (int n = 2; FindStoredMessage(set, name) >= 0; ++n) name = std::string(base) + " " + std::to_string(n);
    return name;
}

}  // namespace jrv
