// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One entry of a log as a panel keeps it: the text as shown and, where the
// entry names them, its device and its packet, so a filter or an export need
// not read them back out of the text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "codec/shared_bytes.h"

namespace jrv {

constexpr int NO_MESSAGE_TYPE = -1;

struct LogEntry {
    std::string text{};      // "[time]" text and its line ends, as shown
    // The moment it was made (when the panel took it, for one made without);
    // a saved log's date, offset and, where the stamp lacks them, milliseconds.
    std::chrono::system_clock::time_point when{};
    std::string deviceId{};  // as shown; empty when the entry names none
    int messageType = NO_MESSAGE_TYPE;  // its packet's first byte, when it has one
    // The packet's bytes, whole, shared with whoever made the entry; empty when the entry shows none.
    SharedBytes packet{};
    CaptureDirection direction = CaptureDirection::FROM_DEVICE;
    std::string summary{};      // the one line a log of summaries shows instead of the text (CLogPanel)
    std::string source{};       // "address:port" where known
    std::string destination{};  // "address:port" where known
};

}  // namespace jrv
