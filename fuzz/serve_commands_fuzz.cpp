// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// serve's standard-input commands on any bytes in any chunking: the lines are
// exactly the LF-separated pieces, and each parses to one command whose parts
// come from the line: a push's ID is one word, its data or path the trimmed rest.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "serve/command_lines.h"
#include "serve/serve_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::minstd_rand random(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> lines;
    jrv::CommandLineReader reader(
        [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        },
        [] {});
    for (size_t at = 0; at < input.size();) {
        const size_t count = std::min<size_t>(input.size() - at, 1 + random() % 64);
        FUZZ_CHECK(reader.Feed(input.substr(at, count)));
        at += count;
    }
    // The reference: every piece before an LF (none comes near the line limit here).
    std::vector<std::string> expected;
    for (size_t at = 0, end; (end = input.find('\n', at)) != std::string_view::npos; at = end + 1)
        expected.emplace_back(input.substr(at, end - at));
    FUZZ_CHECK(lines == expected);

    for (const std::string& line : lines) {
        const jrv::ServeCommand command = jrv::ParseServeCommand(line);
        const size_t first = line.find_first_not_of(" \t\r");
        switch (command.kind) {
            case jrv::ServeCommandKind::NOTHING: FUZZ_CHECK(first == std::string::npos); break;
            case jrv::ServeCommandKind::QUIT:
            case jrv::ServeCommandKind::DEVICES:
                FUZZ_CHECK(line.find(command.kind == jrv::ServeCommandKind::QUIT ? "quit" : "devices") == first);
                break;
            case jrv::ServeCommandKind::PUSH:
                FUZZ_CHECK(line.compare(first, 5, "push ") == 0);
                FUZZ_CHECK(command.deviceId.find_first_of(" \t") == std::string::npos);
                FUZZ_CHECK(command.deviceId.empty() || line.find(command.deviceId) != std::string::npos);
                FUZZ_CHECK(line.find(command.dataOrPath) != std::string::npos);
                FUZZ_CHECK(command.dataOrPath.empty() ||
                           (std::string_view(" \t\r").find(command.dataOrPath.front()) == std::string_view::npos &&
                            std::string_view(" \t\r").find(command.dataOrPath.back()) == std::string_view::npos));
                break;
            case jrv::ServeCommandKind::PUSH_USAGE: FUZZ_CHECK(line.compare(first, 4, "push") == 0); break;
            case jrv::ServeCommandKind::UNKNOWN:
                FUZZ_CHECK(!command.text.empty() && line.find(command.text) == first);
                break;
        }
    }
    return 0;
}
