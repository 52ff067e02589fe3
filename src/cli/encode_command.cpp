// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench encode: the debugger's "生成编码" on the command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_text.h"
#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "cli/encode_help.h"
#include "cli/encoding_option.h"
#include "cli/set_commands.h"
#include "codec/field_readers.h"
#include "payload/encode_message.h"
#include "streams/input_text.h"

namespace jrv {
namespace {

// Ties a MESSAGE word to its wire type and subtype. connect and connect-auth share MSG_CONNECT and
// differ in the subtype alone.
struct MessageChoice {
    std::string_view name;
    uint8_t messageType;
    uint8_t subtype;  // the connect method; for save, the data type comes from --type
};

constexpr std::array<MessageChoice, 5> MESSAGES = {{
    {"connect", MSG_CONNECT, CONNECT_FLAGS_API_KEY},
    {"connect-auth", MSG_CONNECT, CONNECT_FLAGS_AUTH_INFO},
    {"push", MSG_PUSH_DATA, 0},
    {"save", MSG_SAVE_DATA, 0},
    {"ping", MSG_PING, 0},
}};

// The parser writes into these members after AddEncodeCommand has returned, so the object must
// live as long as the command does.
struct EncodeOptions {
    std::string message;
    // 0 means --type was not given; the option's range check admits only 1 to 7.
    int saveType = 0;
    std::string data;
    std::string dataFile;  // empty: none given
    std::string setFile;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    // Needed because --encoding gbk leaves the same value as the default; only a given encoding is
    // passed on to RunEncodeFromSet.
    bool encodingGiven = false;
    bool allowFiles = false;
    EncodeFields fields;
};

// RunEncode has checked name against MESSAGES before it calls this, so the loop finds a match. The
// reference points into the static table and stays valid.
const MessageChoice& FindMessage(std::string_view name) {
    for (const MessageChoice& choice : MESSAGES)
        if (choice.name == name) return choice;
    return MESSAGES.back();  // not reached: the option admits only the names above
}

void WriteLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

// The option a refused field came from.
std::string_view OptionOf(EncodeField field, bool dataFile) {
    // Either data field can be filled by --data or --data-file, which exclude each other, so
    // dataFile alone decides which of the two is named.
    switch (field) {
        case EncodeField::DEVICE_ID: return "--device-id";
        case EncodeField::API_KEY: return "--api-key";
        case EncodeField::PROJECT_ID: return "--project-id";
        case EncodeField::AUTH_INFO: return "--auth-info";
        case EncodeField::TARGET_DEVICE_ID: return "--target";
        case EncodeField::DESCRIPTION: return "--description";
        case EncodeField::DATA_OR_PATH:
        case EncodeField::DATA_TEXT: return dataFile ? "--data-file" : "--data";
    }
    return {};
}

// Gathers the fields, checks them, then encodes. Each return sets exitCode first: EXIT_USAGE for
// unusable input, 1 when EncodeMessage refuses, 0 once the hex line is written, or whatever
// RunEncodeFromSet gives. A wrong MESSAGE or an absent --type is thrown as a CLI11 error instead,
// leaving exitCode alone.
void RunEncode(EncodeOptions& options, int& exitCode) {
    // Must come before the check against MESSAGES: with --set, MESSAGE is a name from the file and
    // need not be one of the five words.
    if (!options.setFile.empty()) {
        exitCode = RunEncodeFromSet(options.setFile, options.message,
                                    options.encodingGiven ? std::optional(options.encoding) : std::nullopt,
                                    options.allowFiles);
        return;
    }
    if (std::none_of(MESSAGES.begin(), MESSAGES.end(),
                     [&](const MessageChoice& c) { return c.name == options.message; }))
        throw CLI::ValidationError("MESSAGE", "must be connect, connect-auth, push, save or ping");
    const MessageChoice& choice = FindMessage(options.message);
    uint8_t subtype = choice.subtype;
    EncodeFields& fields = options.fields;
    // --data is the data-or-path field of push data and binary save data, the data text otherwise.
    const bool binary = choice.messageType != MSG_SAVE_DATA || options.saveType == SAVE_BINARY;
    if (choice.messageType == MSG_SAVE_DATA) {
        // The parser cannot demand --type itself, since only save needs it.
        if (options.saveType == 0) throw CLI::RequiredError("--type");
        // The cast loses nothing, as the value lies within 1 to 7: --type 6 gives subtype 6.
        subtype = static_cast<uint8_t>(options.saveType);
        (binary ? fields.dataOrPath : fields.dataText) = options.data;
    } else {
        fields.dataOrPath = options.data;
    }
    // --data-file is always a file (or "-"): its bytes, or for a data text its UTF-8 text.
    if (!options.dataFile.empty()) {
        // --data is empty whenever a file is given, so the content read here replaces no text the
        // user typed.
        std::string content, error;
        if (!ReadWholeInput(options.dataFile, MAX_REMAINING_LENGTH, content, error)) {
            PrintDiagnostic("encode", "--data-file " + error);
            exitCode = EXIT_USAGE;
            return;
        }
        // emplace sets dataBytes even for an empty file, which keeps that case apart from no
        // --data-file at all.
        if (binary) {
            fields.dataBytes.emplace(content.begin(), content.end());
        } else if (IsValidUtf8(content)) {
            fields.dataText = std::move(content);
        } else {
            PrintDiagnostic("encode", "--data-file " + options.dataFile + " is not UTF-8 text");
            exitCode = EXIT_USAGE;
            return;
        }
    }
    // Type, subtype and fields are final from here on. The check below and EncodeMessage get the
    // same four values, so what was checked is what gets encoded.
    const WireEncoding encoding = options.encoding;
    // Like text that is not UTF-8, a character the encoding cannot hold is a wrong command line.
    if (const auto unwritable = FindUnwritableField(choice.messageType, subtype, fields, encoding)) {
        PrintDiagnostic("encode", std::string(OptionOf(unwritable->field, !options.dataFile.empty())) + ": " +
                                      unwritable->character + " cannot be written in " +
                                      std::string(WireEncodingName(encoding)));
        exitCode = EXIT_USAGE;
        return;
    }

    const EncodeResult result = EncodeMessage(choice.messageType, subtype, fields, encoding);
    // A non-empty message is a refusal; hexText is used only without one.
    if (!result.message.empty()) {
        PrintDiagnostic("encode", result.message);
        exitCode = 1;
        return;
    }
    WriteLine(stdout, result.hexText);
    exitCode = 0;
}

}  // namespace

// Declares the options and leaves the work to the callback, which runs after parsing. The order
// matters: the exclusion loop and AddMessageHelp see only the options added before them.
void AddEncodeCommand(CLI::App& command, int& exitCode) {
    // The callback's copy of this pointer keeps the options alive; the options and the help flag
    // hold mere references into the object.
    auto options = std::make_shared<EncodeOptions>();

    command.add_option("MESSAGE", options->message,
                       "connect, connect-auth, push, save or ping; with --set: a message's name")
        ->required();
    CLI::Option* set =
        command.add_option("--set", options->setFile, "a message set (.jrvset.json) that holds the message");
    command.add_flag("--allow-files", options->allowFiles, "with --set: a data-or-path naming a file sends its content")
        ->needs(set);

    EncodeFields& fields = options->fields;
    command.add_option("--device-id", fields.deviceId, "connect: device ID");
    command.add_option("--api-key", fields.apiKey, "connect: API key");
    command.add_option("--project-id", fields.projectId, "connect-auth: project ID");
    command.add_option("--auth-info", fields.authInfo, "connect-auth: auth info");
    command.add_option("--target", fields.targetDeviceId, "push, save: destination device ID (optional for save)");
    command.add_option("--type", options->saveType, "save: data type 1-7")->check(CLI::Range(1, 7));
    command.add_option("--msg-no", fields.messageNumber, "save: message number 0-65535 (optional)");
    command.add_option("--time", fields.defaultTime, "save --type 6|7: default time YYYYMMDDhhmmss (optional)");
    command.add_option("--description", fields.description, "save --type 2: JSON description with \"ds_id\"");
    command.add_option("--data", options->data,
                       "push, save --type 2: data or the path of a file holding it; other save types: the data text");
    command.add_option("--data-file", options->dataFile,
                       "the data read from this file (- for standard input); a file that cannot be read is an error")
        ->excludes("--data");
    AddEncodingOption(command, options->encoding);
    // With a set, the fields come from the file.
    for (CLI::Option* field : command.get_options()) {
        // MESSAGE is positional, so its name has no leading dashes and it stays usable with --set.
        // set itself must be skipped, because CLI11 throws when an option is made to exclude
        // itself.
        const std::string name = field->get_name();
        if (field != set && name.starts_with("--") && name != "--encoding" && name != "--help" &&
            name != "--allow-files")
            field->excludes(set);
    }
    AddMessageHelp(command, options->message);

    command.callback([options, &command, &exitCode] {
        // Whether the option was given is known only once the command line is parsed, so it is
        // counted here and not at setup.
        options->encodingGiven = command.count("--encoding") > 0;
        RunEncode(*options, exitCode);
    });
}

}  // namespace jrv
