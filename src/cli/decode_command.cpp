// jrvbench decode: the translator's listing of one packet on the command line.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "cli/commands.h"
#include "cli/decode_output.h"
#include "cli/encoding_option.h"
#include "cli/output_blocks.h"
#include "codec/hex_text.h"

namespace jrv {
namespace {

constexpr int EXIT_FAULT = 1;  // the listing reports a fault, or the device-side result is not 0

struct DecodeOptions {
    bool device = false;
    bool json = false;
    bool each = false;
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

std::string_view KindName(LineKind kind) {
    switch (kind) {
        case LineKind::VALUE: return "value";
        case LineKind::MISSING: return "missing";
        case LineKind::MUST_BE: return "must-be";
        case LineKind::WRONG: return "wrong";
        case LineKind::LEFTOVER: return "leftover";
    }
    return "value";
}

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};

void AddStringOrNull(cJSON* object, const char* name, bool present, const std::string& text) {
    if (present) cJSON_AddStringToObject(object, name, text.c_str());
    else cJSON_AddNullToObject(object, name);
}

// lines (first, last: null for the 无 form, kind, label, value, error), text and,
// for the device side, the result code and the fields the server reads.
std::string DecodeJson(std::span<const uint8_t> packet, const std::vector<ListingLine>& lines,
                       const std::string& listing, const DeviceFields* fields, uint8_t result) {
    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    cJSON* array = cJSON_AddArrayToObject(root.get(), "lines");
    for (const ListingLine& line : lines) {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "first", line.first);
        if (line.HasBytes()) cJSON_AddNumberToObject(item, "last", line.end - 1);
        else cJSON_AddNullToObject(item, "last");
        cJSON_AddStringToObject(item, "kind", std::string(KindName(line.kind)).c_str());
        cJSON_AddStringToObject(item, "label", line.label.c_str());
        AddStringOrNull(item, "value", !line.IsError(), line.value);
        AddStringOrNull(item, "error", line.IsError(), LineErrorText(packet, line));
        cJSON_AddItemToArray(array, item);
    }
    cJSON_AddStringToObject(root.get(), "text", listing.c_str());
    if (fields != nullptr) {
        cJSON_AddNumberToObject(root.get(), "result", result);
        cJSON_AddNumberToObject(root.get(), "messageType", fields->messageType);
        cJSON_AddStringToObject(root.get(), "connectDeviceId", fields->connectDeviceId.c_str());
        cJSON_AddStringToObject(root.get(), "saveMessageNumber", fields->saveMessageNumber.c_str());
        cJSON_AddStringToObject(root.get(), "saveDeviceId", fields->saveDeviceId.c_str());
    }
    char* printed = cJSON_PrintUnformatted(root.get());
    std::string text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    return text;
}

int RunDecode(const DecodeOptions& options) {
    const std::string hexText = options.hexWords.empty() ? ReadAll(stdin) : JoinWords(options.hexWords);
    std::vector<uint8_t> packet;
    if (!HexTextToBytes(hexText, packet)) {
        std::fputs("十六进制字符串不符合规则!\n", stderr);
        return EXIT_USAGE;
    }
    COutputBlocks out(STDOUT_FILENO);
    const bool faulty = WriteDecoded(packet, {options.device, options.json, options.encoding},
                                     [&out](std::string_view piece) { out.Write(piece); });
    return faulty ? EXIT_FAULT : 0;
}

}  // namespace

bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice,
                  const std::function<void(std::string_view)>& out) {
    std::vector<ListingLine> lines;
    DeviceFields fields;
    uint8_t result = RESULT_SUCCESS;
    bool faulty = false;
    if (choice.device) {
        result = AnalyseDevicePacketLines(packet, lines, fields, choice.encoding);
        faulty = result != RESULT_SUCCESS;
    } else {
        faulty = AnalysePacketLines(packet, lines, choice.encoding) != 0;
    }
    if (choice.json) {
        std::string listing;
        RenderListing(packet, lines, listing);
        const std::string json = DecodeJson(packet, lines, listing, choice.device ? &fields : nullptr, result);
        out(json);
        out("\n");
    } else {
        // Handed out as it is rendered: a 3 MiB packet's listing is never held whole.
        StreamListing(packet, lines, out);
    }
    return faulty;
}

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* command =
        app.add_subcommand("decode", "Print the annotated listing of one packet given as hex text");
    command->add_flag("--device", options->device,
                      "analyse as the simulated server does (device message types, result code)");
    command->add_flag("--json", options->json, "print the lines, the listing and the result as one JSON object");
    AddEncodingOption(*command, options->encoding);
    command->add_option("HEX", options->hexWords, "the packet's hex text (joined with blanks); standard input when none");
    command->add_flag("--each", options->each,
                      "one packet per line: the arguments name files (- or none: standard input)");
    command->callback([options, &exitCode] {
        exitCode = options->each
                       ? RunDecodeEach(options->hexWords, {options->device, options->json, options->encoding})
                       : RunDecode(*options);
    });
}

}  // namespace jrv
