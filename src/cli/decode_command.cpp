// jrvbench decode: the translator's listing of one packet on the command line.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "cli/commands.h"
#include "cli/decode_json.h"
#include "cli/encoding_option.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

constexpr int EXIT_FAULT = 1;  // the listing reports a fault, or the device-side result is not 0

struct DecodeOptions {
    bool device = false;
    bool json = false;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<std::string> hexWords;
};

std::string ReadAll(std::FILE* stream) {
    std::string text;
    // A file on standard input is read in one go, without the copies of growth.
    struct stat status {};
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        text.reserve(static_cast<size_t>(status.st_size));
    char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, count);
    return text;
}

std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

int RunDecode(const DecodeOptions& options) {
    const std::string hexText = options.hexWords.empty() ? ReadAll(stdin) : JoinWords(options.hexWords);
    std::vector<uint8_t> packet;
    if (!HexTextToBytes(hexText, packet)) {
        std::fputs("十六进制字符串不符合规则!\n", stderr);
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
        StreamListing(packet, lines, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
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
    AddEncodingOption(*command, options->encoding);
    command->add_option("HEX", options->hexWords, "the packet's hex text (joined with blanks); standard input when none");
    command->callback([options, &exitCode] { exitCode = RunDecode(*options); });
}

}  // namespace jrv
