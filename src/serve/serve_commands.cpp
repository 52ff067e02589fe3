// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "serve/serve_commands.h"

namespace jrv {

namespace {

constexpr std::string_view EMPTY_ID_WORD = "\"\"";  // how `push` names the empty device ID
constexpr std::string_view BLANKS = " \t\r";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

ServeCommand ParseServeCommand(std::string_view raw) {
    ServeCommand command;
    const std::string_view line = Trim(raw);
    if (line.empty()) return command;
    const std::string_view word = line.substr(0, line.find(' '));
    if (line == "quit") {
        command.kind = ServeCommandKind::QUIT;
    } else if (line == "devices") {
        command.kind = ServeCommandKind::DEVICES;
    } else if (word == "push") {
        // `push DEVICE_ID DATA_OR_PATH`: the ID is one word, the rest is the data or path.
        const std::string_view arguments = Trim(line.substr(word.size()));
        const size_t space = arguments.find_first_of(" \t");
        if (space == std::string_view::npos) {
            command.kind = ServeCommandKind::PUSH_USAGE;
            return command;
        }
        command.kind = ServeCommandKind::PUSH;
        command.deviceId = arguments.substr(0, space);
        if (command.deviceId == EMPTY_ID_WORD) command.deviceId.clear();
        command.dataOrPath = Trim(arguments.substr(space + 1));
    } else {
        command.kind = ServeCommandKind::UNKNOWN;
        command.text = line;
    }
    return command;
}

}  // namespace jrv
