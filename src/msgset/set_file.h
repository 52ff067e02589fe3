// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The message-set file (*.jrvset.json): a versioned JSON document read and
// written with cJSON. A file that cannot be taken whole is refused with where
// and why, and the set being read into is left as it was.
#pragma once

#include <string>
#include <string_view>

#include "msgset/message_set.h"

namespace jrv {

inline constexpr std::string_view SET_FORMAT_NAME = "jrvbench-message-set";
inline constexpr std::string_view SET_FILE_SUFFIX = ".jrvset.json";

struct SetFileError {
    int line = 0;  // 0: no position (the file could not be read at all)
    int column = 0;
    int entry = -1;         // the message's index in "messages", or -1
    std::string entryName;  // its name when it has one
    std::string field;      // the member path inside the entry or the document, e.g. "fields.messageNumber"
    std::string problem;
};

// One line naming the position, the entry and the field.
std::string DescribeSetFileError(const SetFileError& error);

// Fills set only when the whole text is taken.
bool ParseMessageSet(std::string_view text, MessageSet& set, SetFileError& error);
// The formatted print; ParseMessageSet gives the same set back.
std::string PrintMessageSet(const MessageSet& set);

bool ReadMessageSetFile(const std::string& path, MessageSet& set, SetFileError& error);
// Replaces the file through a temporary beside it; false with a reason.
bool WriteMessageSetFile(const std::string& path, const MessageSet& set, std::string& reason);

}  // namespace jrv
