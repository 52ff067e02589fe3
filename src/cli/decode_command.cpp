// jrvbench decode: the translator's listing of one packet on the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "cli/commands.h"
#include "cli/decode_json.h"
#include "cli/encoding_option.h"
#include "cli/input_text.h"
#include "cli/line_ends.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

constexpr int EXIT_FAULT = 1;  // the listing reports a fault, or the device-side result is not 0

struct DecodeOptions {
    bool device = false;
    bool json = false;
    bool crlf = false;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<std::string> hexWords;
};

std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

int RunDecode(const DecodeOptions& options) {
    const bool fromInput = options.hexWords.empty() ||
                           (options.hexWords.size() == 1 && options.hexWords[0] == STANDARD_INPUT_NAME);
    std::string hexText;
    if (!fromInput) {
        hexText = JoinWords(options.hexWords);
    } else if (std::string error; !ReadWholeInput(STANDARD_INPUT_NAME, MAX_HEX_INPUT, hexText, error)) {
        std::fprintf(stderr, "decode: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    std::vector<uint8_t> packet;
    if (!HexTextToBytes(hexText, packet)) {
        std::fprintf(stderr, "%s\n", HEX_TEXT_REFUSAL);
        return EXIT_USAGE;
    }
    const WireEncoding encoding = options.encoding;

    std::vector<ListingLine> lines;
    DeviceFields fields;
    uint8_t result = RESULT_SUCCESS;
    bool faulty = false;
    if (options.device) {
        result = AnalyseDevicePacketLines(packet, lines, fields, encoding);
        faulty = result != RESULT_SUCCESS;
    } else {
        faulty = AnalysePacketLines(packet, lines, encoding) != 0;
    }
    if (options.json) {
        std::string listing;
        RenderListing(packet, lines, listing);
        std::string json = "{";
        AppendDecodeMembers(json, packet, lines, listing, options.device ? &fields : nullptr, result);
        json += '}';
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
    } else {
        // Written as it is rendered: a 3 MiB packet's listing is never held whole.
        LineEndWriter output(options.crlf, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
        StreamListing(packet, lines, [&output](std::string_view piece) { output.Write(piece); });
    }
    return faulty ? EXIT_FAULT : 0;
}

}  // namespace

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* command =
        app.add_subcommand("decode", "Print the annotated listing of one packet given as hex text");
    command->add_flag("--device", options->device,
                      "analyse as the simulated server does (device message types, result code)");
    command->add_flag("--json", options->json, "print the lines, the listing and the result as one JSON object");
    command->add_flag("--crlf", options->crlf, "end the listing's lines with CR LF, as the translator shows them");
    AddEncodingOption(*command, options->encoding);
    command->add_option("HEX", options->hexWords,
                        "the packet's hex text (joined with blanks); standard input when none or -");
    command->callback([options, &exitCode] { exitCode = RunDecode(*options); });
}

}  // namespace jrv
