// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The message-set parts of `encode --set` and `send --set`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/wire_text.h"
#include "msgset/message_set.h"
#include "msgset/sequence_run.h"

namespace jrv {

class CCloudClient;
class CTrafficWatch;

// Prints the hex text of the set's message NAME; the exit status.
// A message whose data-or-path names a local file is refused unless allowFiles.
int RunEncodeFromSet(const std::string& path, const std::string& name, std::optional<WireEncoding> encoding,
                     bool allowFiles);

// What `send --set` sends: the set (for its server) and its messages as steps.
struct SetSend {
    MessageSet set;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<SequenceStep> steps;
};

// Reads the set and encodes the messages named by only (all when empty), in
// the set's order; 0, or the exit status after a diagnostic on standard error.
int LoadSetSend(const std::string& path, const std::vector<std::string>& only, std::optional<WireEncoding> encoding,
                bool allowFiles, SetSend& send);

// Sends the steps as a sequence, printing each step's mark as "= NAME: WORD"
// (and the answer or reason). True when every step went as expected.
bool RunSetSequence(const SetSend& send, CCloudClient& client, CTrafficWatch& watch, bool goOn);

}  // namespace jrv
