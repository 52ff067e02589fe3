// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench decode: the translator's listing of one packet on the command line.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/decode_each.h"
#include "cli/diagnostic.h"
#include "cli/encoding_option.h"
#include "codec/hex_text.h"
#include "streams/input_text.h"
#include "streams/mapped_input.h"
#include "streams/output_blocks.h"

namespace jrv {
namespace {

// Turns the hex text of one packet into bytes and prints its decoded listing. AddDecodeCommand
// binds the options to a shared DecodeOptions and sets a callback, which CLI11 runs once the line
// is parsed. The callback hands over to RunDecodeEach for --each and otherwise to RunDecode, and
// stores the exit status. RunDecode takes its text from the arguments or from standard input, and
// refuses bad input before it writes any output.
constexpr int EXIT_FAULT = 1;  // the listing reports a fault, or the device-side result is not 0

struct DecodeOptions {
    bool device = false;
    bool json = false;
    bool each = false;
    bool crlf = false;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<std::string> hexWords;
};

// Lets a packet be typed unquoted: the arguments 4A and 52 become "4A 52".
std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

int RunDecode(const DecodeOptions& options) {
    // Only a lone - stands for standard input; among other words it is joined in as text.
    const bool fromInput = options.hexWords.empty() ||
                           (options.hexWords.size() == 1 && options.hexWords[0] == STANDARD_INPUT_NAME);
    // Declared out here because text may view it until the conversion is done.
    std::string words;
    CMappedInput input;
    if (!fromInput) {
        words = JoinWords(options.hexWords);
    } else if (std::string error; !input.Read(MAX_HEX_INPUT, error)) {
        PrintDiagnostic("decode", error);
        return EXIT_USAGE;
    }
    const std::string_view text = fromInput ? input.Text() : words;
    std::vector<uint8_t> packet;
    // Two digits make a byte, so half the text length leaves room enough; blanks only make it
    // generous.
    ReservePacket(packet, text.size() / 2);
    const bool hex = HexTextToBytes(text, packet);
    // Asked before the hex result is looked at, so an input error is reported rather than a
    // complaint about the hex text.
    if (std::string error; !input.Whole(error)) {
        PrintDiagnostic("decode", error);
        return EXIT_USAGE;
    }
    if (!hex) {
        PrintDiagnostic("decode", HEX_TEXT_REFUSAL);
        return EXIT_USAGE;
    }
    COutputBlocks out(STDOUT_FILENO);
    const bool faulty = WriteDecoded(packet, {options.device, options.json, options.crlf, options.encoding}, BlocksSink(out));
    return out.FinishStatus(faulty ? EXIT_FAULT : 0);
}

}  // namespace

void AddDecodeCommand(CLI::App& command, int& exitCode) {
    // Shared because CLI11 writes to these fields and runs the callback after this function has
    // returned; the callback's copy keeps them alive. exitCode is held by reference and must
    // outlive the parse.
    auto options = std::make_shared<DecodeOptions>();
    command.add_flag("--device", options->device,
                     "analyse as the simulated server does (device message types, result code)");
    command.add_flag("--json", options->json, "print the lines, the listing and the result as one JSON object");
    command.add_flag("--crlf", options->crlf, "end the listing's lines with CR LF, as the translator shows them");
    AddEncodingOption(command, options->encoding);
    command.add_option("HEX", options->hexWords,
                       "the packet's hex text (joined with blanks); standard input when none or -");
    command.add_flag("--each", options->each,
                     "one packet per line: the arguments name files (- or none: standard input)");
    command.callback([options, &exitCode] {
        const DecodeChoice choice{options->device, options->json, options->crlf, options->encoding};
        // The same words are file names with --each and hex text without it.
        exitCode = options->each ? RunDecodeEach(options->hexWords, choice) : RunDecode(*options);
    });
}

}  // namespace jrv
