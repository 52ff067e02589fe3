// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The commands `jrvbench serve` reads on standard input, one a line.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

inline constexpr std::string_view SERVE_USAGE_TEXT = "commands: push DEVICE_ID DATA_OR_PATH | devices | quit";

enum class ServeCommandKind {
    NOTHING,     // a blank line
    QUIT,
    DEVICES,
    PUSH,        // deviceId (the empty ID written "") and dataOrPath
    PUSH_USAGE,  // push without both arguments
    UNKNOWN,     // anything else: `text` is the trimmed line
};

struct ServeCommand {
    ServeCommandKind kind = ServeCommandKind::NOTHING;
    std::string deviceId;
    std::string dataOrPath;
    std::string text;
};

// One line without its LF; blanks, tabs and CRs around words are not part of them.
ServeCommand ParseServeCommand(std::string_view line);

}  // namespace jrv
