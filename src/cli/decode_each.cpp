// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// decode --each: many packets, one per line, for one start of the program.
#include "cli/decode_each.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "codec/hex_text.h"
#include "streams/line_reader.h"
#include "streams/output_blocks.h"

namespace jrv {

namespace {

constexpr std::string_view NOT_HEX = "十六进制字符串不符合规则!";
constexpr std::string_view BLANKS = " \t\r";

struct EachRun {
    const DecodeChoice& choice;
    COutputBlocks& out;
    std::vector<uint8_t> packet;  // reused for every line
    bool faulty = false;
    bool unreadable = false;
};

void DecodeSource(int fd, const std::string& name, EachRun& run) {
    // Before waiting for more input, what is made so far goes out.
    CLineReader reader(fd, [&run] { run.out.Flush(); });
    std::string_view line;
    for (size_t number = 1; reader.Next(line); ++number) {
        if (line.find_first_not_of(BLANKS) == std::string_view::npos) continue;
        if (!HexTextToBytes(line, run.packet)) {
            run.out.Flush();  // keeps the diagnostic after the output of the lines before it
            PrintDiagnostic("decode", name + ":" + std::to_string(number) + ": " + std::string(NOT_HEX));
            if (run.choice.json) run.out.Write(R"({"error":")" + std::string(NOT_HEX) + "\"}\n");
            run.unreadable = true;
            continue;
        }
        run.faulty |= WriteDecoded(run.packet, run.choice, BlocksSink(run.out));
        // Listings are told apart by an empty line; JSON Lines need none.
        if (!run.choice.json) run.out.Write(run.choice.crlf ? "\r\n" : "\n");
    }
    if (reader.Failed()) {
        PrintDiagnostic("decode", "cannot read " + name + ": " + std::strerror(errno));
        run.unreadable = true;
    }
}

}  // namespace

ListingSink BlocksSink(COutputBlocks& out) {
    return {[&out](std::string_view piece) { out.Write(piece); },
            [&out](std::span<const uint8_t> bytes) { out.WriteHexText(bytes); }};
}

int RunDecodeEach(const std::vector<std::string>& sources, const DecodeChoice& choice) {
    COutputBlocks out(STDOUT_FILENO);
    EachRun run{choice, out, {}};
    const std::vector<std::string> names = sources.empty() ? std::vector<std::string>{"-"} : sources;
    for (const std::string& name : names) {
        if (name == "-") {
            DecodeSource(STDIN_FILENO, "standard input", run);
            continue;
        }
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            out.Flush();
            PrintDiagnostic("decode", "cannot open " + name + ": " + std::strerror(errno));
            run.unreadable = true;
            continue;
        }
        DecodeSource(fd, name, run);
        ::close(fd);
    }
    return out.FinishStatus(run.unreadable ? EXIT_USAGE : run.faulty ? 1 : 0);
}

}  // namespace jrv
