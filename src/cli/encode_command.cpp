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

#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "cli/set_commands.h"
#include "payload/encode_message.h"

namespace jrv {
namespace {

struct MessageChoice {
    std::string_view name;
    int typeIndex;
    int subtypeIndex;  // for save: taken from --type
};

constexpr std::array<MessageChoice, 5> MESSAGES = {{
    {"connect", MESSAGE_INDEX_CONNECT, CONNECT_INDEX_API_KEY},
    {"connect-auth", MESSAGE_INDEX_CONNECT, CONNECT_INDEX_AUTH_INFO},
    {"push", MESSAGE_INDEX_PUSH_DATA, -1},
    {"save", MESSAGE_INDEX_SAVE_DATA, -1},
    {"ping", MESSAGE_INDEX_PING, -1},
}};

struct EncodeOptions {
    std::string message;
    int saveType = 0;
    std::string data;
    std::string setFile;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    bool encodingGiven = false;
    bool allowFiles = false;
    EncodeFields fields;
};

const MessageChoice& FindMessage(std::string_view name) {
    for (const MessageChoice& choice : MESSAGES)
        if (choice.name == name) return choice;
    return MESSAGES.back();  // not reached: the option admits only the names above
}

void WriteLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

void RunEncode(EncodeOptions& options, int& exitCode) {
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
    int subtypeIndex = choice.subtypeIndex;
    EncodeFields& fields = options.fields;
    // --data is the data-or-path field of push data and binary save data, the data text otherwise.
    if (choice.typeIndex == MESSAGE_INDEX_SAVE_DATA) {
        if (options.saveType == 0) throw CLI::RequiredError("--type");
        subtypeIndex = options.saveType - 1;  // the subtypes list data types 1 to 7 in order
        (options.saveType == SAVE_BINARY ? fields.dataOrPath : fields.dataText) = options.data;
    } else {
        fields.dataOrPath = options.data;
    }
    const WireEncoding encoding = options.encoding;

    const EncodeResult result = EncodeMessage(choice.typeIndex, subtypeIndex, fields, encoding);
    if (!result.message.empty()) {
        WriteLine(stderr, result.message);
        exitCode = 1;
        return;
    }
    WriteLine(stdout, result.hexText);
    exitCode = 0;
}

}  // namespace

void AddEncodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* command = app.add_subcommand("encode", "Encode one message as the debugger does and print its hex text");

    command
        ->add_option("MESSAGE", options->message,
                     "connect, connect-auth, push, save or ping; with --set: a message's name")
        ->required();
    CLI::Option* set =
        command->add_option("--set", options->setFile, "a message set (.jrvset.json) that holds the message");
    command
        ->add_flag("--allow-files", options->allowFiles, "with --set: a data-or-path naming a file sends its content")
        ->needs(set);

    EncodeFields& fields = options->fields;
    command->add_option("--device-id", fields.deviceId, "connect: device ID");
    command->add_option("--api-key", fields.apiKey, "connect: API key");
    command->add_option("--project-id", fields.projectId, "connect-auth: project ID");
    command->add_option("--auth-info", fields.authInfo, "connect-auth: auth info");
    command->add_option("--target", fields.targetDeviceId, "push, save: destination device ID (optional for save)");
    command->add_option("--type", options->saveType, "save: data type 1-7")->check(CLI::Range(1, 7));
    command->add_option("--msg-no", fields.messageNumber, "save: message number 0-65535 (optional)");
    command->add_option("--time", fields.defaultTime, "save --type 6|7: default time YYYYMMDDhhmmss (optional)");
    command->add_option("--description", fields.description, "save --type 2: JSON description with \"ds_id\"");
    command->add_option("--data", options->data,
                        "push, save --type 2: data or the path of a file holding it; other save types: the data text");
    AddEncodingOption(*command, options->encoding);
    // With a set, the fields come from the file.
    for (CLI::Option* field : command->get_options()) {
        const std::string name = field->get_name();
        if (field != set && name.starts_with("--") && name != "--encoding" && name != "--help" &&
            name != "--allow-files")
            field->excludes(set);
    }

    command->callback([options, command, &exitCode] {
        options->encodingGiven = command->count("--encoding") > 0;
        RunEncode(*options, exitCode);
    });
}

}  // namespace jrv
