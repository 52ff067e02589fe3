// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/set_commands.h"

#include <cstdio>
#include <string_view>

#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "msgset/message_link.h"
#include "msgset/panel_choice.h"
#include "msgset/set_file.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

// Text and newline go out in one write. The flush keeps the line in step with the traffic log,
// which SendReport writes to the same descriptor without going through stdio.
void WriteLine(std::FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

bool ReadSet(std::string_view command, const std::string& path, MessageSet& set) {
    SetFileError error;
    if (ReadMessageSetFile(path, set, error)) return true;
    PrintDiagnostic(command, path + ": " + DescribeSetFileError(error));
    return false;
}

// False, after saying so, for a message that would send a local file's content unasked.
bool FileAllowed(std::string_view command, const std::string& path, const StoredMessage& message, bool allowFiles) {
    // Empty when the message names no file; such a message passes whatever allowFiles says.
    const std::string file = FileNamedBy(message);
    if (allowFiles || file.empty()) return true;
    PrintDiagnostic(command, path + ": " + message.name + ": 数据/路径 " + file +
                                 " 是一个文件；消息集里的文件只在给出 --allow-files 时读取并发送");
    return false;
}

}  // namespace

int RunEncodeFromSet(const std::string& path, const std::string& name, std::optional<WireEncoding> encoding,
                     bool allowFiles) {
    MessageSet set;
    if (!ReadSet("encode", path, set)) return EXIT_USAGE;
    const int index = FindStoredMessage(set, name);
    if (index < 0) {
        PrintDiagnostic("encode", path + ": 没有名为 " + name + " 的消息");
        return EXIT_USAGE;
    }
    const StoredMessage& message = set.messages[static_cast<size_t>(index)];
    if (!FileAllowed("encode", path, message, allowFiles)) return EXIT_USAGE;
    // An encoding given on the command line wins over the set's own.
    const EncodeResult result = EncodeStoredMessage(message, encoding.value_or(set.encoding));
    // A text here means that encoding failed. That gives status 1, while a bad set, name or file
    // gives EXIT_USAGE.
    if (!result.message.empty()) {
        PrintDiagnostic("encode", path + ": " + name + ": " + result.message);
        return 1;
    }
    WriteLine(stdout, result.hexText);
    return 0;
}

// Fills send in stages: the set, the encoding, then the steps. On a status other than 0 it may be
// half filled and must not be run.
int LoadSetSend(const std::string& path, const std::vector<std::string>& only, std::optional<WireEncoding> encoding,
                bool allowFiles, SetSend& send) {
    if (!ReadSet("send", path, send.set)) return EXIT_USAGE;
    send.encoding = encoding.value_or(send.set.encoding);
    std::vector<StoredMessage> chosen;
    // The names are checked first, since the selection below would silently pass over one that
    // matches nothing.
    for (const std::string& name : only) {
        if (FindStoredMessage(send.set, name) < 0) {
            PrintDiagnostic("send", path + ": 没有名为 " + name + " 的消息");
            return EXIT_USAGE;
        }
    }
    // Walks the set and not the list of names, so the set's order holds and a repeated name adds
    // nothing: with messages A, B, C and --only C,A,A the result is A, C. An empty list takes them
    // all.
    for (const StoredMessage& message : send.set.messages) {
        bool wanted = only.empty();
        for (const std::string& name : only) wanted = wanted || name == message.name;
        if (!wanted) continue;
        // Checked for chosen messages only; a file named by a message left out does not stop the
        // run.
        if (!FileAllowed("send", path, message, allowFiles)) return EXIT_USAGE;
        chosen.push_back(message);
    }
    size_t refused = 0;
    std::string text;
    if (!BuildSequence(chosen, send.encoding, send.steps, refused, text)) {
        // The refused index counts within chosen, not within the whole set.
        PrintDiagnostic("send", path + ": " + chosen[refused].name + ": " + text);
        return EXIT_USAGE;
    }
    return 0;
}

// Prints a line per mark while the sequence runs, and returns whether the answers were as
// expected. The link, the watch and the callback's captures are used by reference for the length
// of this call.
bool RunSetSequence(const SetSend& send, CCloudClient& client, CTrafficWatch& watch, bool goOn) {
    CClientLink link(client);
    const SequenceOutcome outcome =
        RunSequence(send.steps, link, watch, goOn, {}, [&](size_t step, StepMark mark, std::string_view detail) {
            if (mark == StepMark::SENT && send.steps[step].expect.kind != ExpectKind::NONE)
                return;  // the answer's mark follows
            // Gives "= name: word", with the detail after a space when there is one.
            std::string line = "= " + send.steps[step].name + ": " + std::string(StepMarkWord(mark));
            if (!detail.empty()) {
                line += ' ';
                line += detail;
            }
            WriteLine(stdout, line);
        });
    return outcome.asExpected;
}

}  // namespace jrv
