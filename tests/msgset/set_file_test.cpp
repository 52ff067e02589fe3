// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The message-set file: what it keeps, what it gives back, and what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "every_message.h"
#include "msgset/json_locate.h"
#include "msgset/panel_choice.h"
#include "msgset/set_file.h"

namespace jrv {
namespace {

using test::EveryMessage;
using test::Message;

// Checks the text form of a message set and the report given on bad input. Valid sets go from
// PrintMessageSet through ParseMessageSet and must come back equal as sets, as text and as encoded
// packets. Bad texts are parsed into a set that already holds something, which shows that a
// refusal leaves it alone, while SetFileError carries line, column, entry and field. The file
// functions get the same round trip, and the example set must match the program's own printing.
TEST(SetFileTest, EveryMessageComesBackAndEncodesToTheSameBytesInBothEncodings) {
    for (const WireEncoding encoding : {WireEncoding::GBK, WireEncoding::UTF8}) {
        const MessageSet saved = EveryMessage(encoding);
        const std::string text = PrintMessageSet(saved);
        MessageSet opened;
        SetFileError error;
        ASSERT_TRUE(ParseMessageSet(text, opened, error)) << DescribeSetFileError(error);
        EXPECT_EQ(opened, saved);
        EXPECT_EQ(PrintMessageSet(opened), text);
        for (size_t i = 0; i < saved.messages.size(); ++i) {
            const EncodeResult before = EncodeStoredMessage(saved.messages[i], saved.encoding);
            const EncodeResult after = EncodeStoredMessage(opened.messages[i], opened.encoding);
            // Guards the comparison below: two empty hex texts would be equal too, so a message
            // that fails to encode has to stop the test here.
            ASSERT_FALSE(before.hexText.empty()) << saved.messages[i].name << ": " << before.message;
            EXPECT_EQ(after.hexText, before.hexText) << saved.messages[i].name;
        }
    }
    // The two encodings give different bytes for the same Chinese text.
    EXPECT_NE(EncodeStoredMessage(EveryMessage(WireEncoding::GBK).messages[0], WireEncoding::GBK).hexText,
              EncodeStoredMessage(EveryMessage(WireEncoding::UTF8).messages[0], WireEncoding::UTF8).hexText);
}

// Searches the printed text itself, because a round trip would also pass if both directions agreed
// on list indexes. The tabs and line feeds belong to the search, so a new print layout breaks it
// too.
TEST(SetFileTest, KeepsProtocolValuesNotListPositions) {
    const std::string text = PrintMessageSet(EveryMessage(WireEncoding::UTF8));
    EXPECT_NE(text.find("\"type\":\t\"connect\",\n\t\t\t\"method\":\t\"authInfo\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"type\":\t\"saveData\",\n\t\t\t\"dataType\":\t7"), std::string::npos);
    EXPECT_NE(text.find("\"encoding\":\t\"utf-8\""), std::string::npos);
    EXPECT_NE(text.find("\"version\":\t1"), std::string::npos);
    // Only the fields of the message's own panel are kept.
    StoredMessage ping = Message("p", MSG_PING, 0, {});
    // The ping panel has no device ID, so this text must be gone after printing and the parsed
    // message has default fields.
    ping.fields.deviceId = "left over";
    MessageSet set;
    set.messages = {ping};
    MessageSet opened;
    SetFileError error;
    ASSERT_TRUE(ParseMessageSet(PrintMessageSet(set), opened, error));
    EXPECT_EQ(opened.messages[0].fields, EncodeFields{});
}

// One bad text and the report expected for it. Lines and columns count from 1, entries from 0, and
// entry is -1 when the fault lies outside the messages list. The field is a dotted path such as
// server.port, and stays empty when the blame falls on a whole object or on the raw text.
struct Refusal {
    const char* what;
    std::string text;
    int line, column, entry;
    std::string field;
};

std::string File(const std::string& messages,
                 const std::string& head = "\"format\": \"jrvbench-message-set\", \"version\": 1") {
    return "{" + head + ",\n\"messages\": [\n" + messages + "\n]}\n";
}

TEST(SetFileTest, RefusesBrokenFilesNamingWhereAndWhat) {
    // For a member given twice the second value is reported: the repeated dataOrPath stands at
    // column 79, the first at 60. A name already used is likewise reported at the later entry.
    const std::vector<Refusal> cases = {
        {"not JSON", "{\"format\": \"jrvbench-message-set\",\n  \"version\": tru\n}", 2, 14, -1, ""},
        {"trailing text", "{}\n{}", 2, 1, -1, ""},
        {"not UTF-8", "{\"format\": \"\xC0\xAF\"}", 1, 13, -1, ""},
        {"not an object", "[]", 1, 1, -1, ""},
        {"another kind of file", "{\"format\": \"scenario\", \"version\": 1, \"messages\": []}", 1, 12, -1, "format"},
        {"no version", "{\"format\": \"jrvbench-message-set\", \"messages\": []}", 1, 1, -1, ""},
        {"another version", File("", "\"format\": \"jrvbench-message-set\", \"version\": 2"), 1, 47, -1, "version"},
        {"unknown top member", File("", "\"format\": \"jrvbench-message-set\", \"version\": 1, \"colour\": 3"), 1, 60,
         -1, "colour"},
        {"port out of range",
         File("", "\"format\": \"jrvbench-message-set\", \"version\": 1, \"server\": {\"port\": 1000000}"), 1, 69, -1,
         "server.port"},
        {"bad encoding", File("", "\"format\": \"jrvbench-message-set\", \"version\": 1, \"encoding\": \"latin1\""), 1,
         62, -1, "encoding"},
        {"entry not an object", File("{\"name\": \"a\", \"type\": \"ping\"},\n  42"), 4, 3, 1, ""},
        {"no name", File("{\"type\": \"ping\"}"), 3, 1, 0, ""},
        {"unknown type", File("{\"name\": \"a\", \"type\": \"close\"}"), 3, 23, 0, "type"},
        {"connect without method", File("{\"name\": \"c\", \"type\": \"connect\"}"), 3, 1, 0, ""},
        {"bad method", File("{\"name\": \"c\", \"type\": \"connect\", \"method\": \"token\"}"), 3, 44, 0, "method"},
        {"data type 8", File("{\"name\": \"s\", \"type\": \"saveData\", \"dataType\": 8}"), 3, 47, 0, "dataType"},
        {"data type on a ping", File("{\"name\": \"p\", \"type\": \"ping\", \"dataType\": 1}"), 3, 43, 0, "dataType"},
        {"field of another panel",
         File(
             "{\"name\": \"p\", \"type\": \"pushData\",\n \"fields\": {\"targetDeviceId\": \"D\", \"apiKey\": \"k\"}}"),
         4, 46, 0, "fields.apiKey"},
        {"letters in the digits-only box",
         File("{\"name\": \"ok\", \"type\": \"ping\"},\n{\"name\": \"j\", \"type\": \"saveData\", \"dataType\": 1, "
              "\"fields\": {\"messageNumber\": \"12a\"}}"),
         4, 78, 1, "fields.messageNumber"},
        {"line break in a one-line box",
         File(
             "{\"name\": \"c\", \"type\": \"connect\", \"method\": \"apiKey\", \"fields\": {\"deviceId\": \"a\\nb\"}}"),
         3, 77, 0, "fields.deviceId"},
        {"field not a text", File("{\"name\": \"p\", \"type\": \"pushData\", \"fields\": {\"dataOrPath\": 5}}"), 3, 60,
         0, "fields.dataOrPath"},
        {"field twice",
         File("{\"name\": \"p\", \"type\": \"pushData\", \"fields\": {\"dataOrPath\": \"a\", \"dataOrPath\": \"b\"}}"),
         3, 79, 0, "fields.dataOrPath"},
        {"duplicate name", File("{\"name\": \"a\", \"type\": \"ping\"},\n{\"name\": \"a\", \"type\": \"ping\"}"), 4, 10,
         1, "name"},
        {"fractional delay", File("{\"name\": \"a\", \"type\": \"ping\", \"delayMs\": 1.5}"), 3, 42, 0, "delayMs"},
        {"return code 256", File("{\"name\": \"a\", \"type\": \"ping\", \"expect\": {\"returnCode\": 256}}"), 3, 56, 0,
         "expect.returnCode"},
        {"unknown expectation", File("{\"name\": \"a\", \"type\": \"ping\", \"expect\": {\"answer\": 1}}"), 3, 52, 0,
         "expect.answer"},
    };
    for (const Refusal& refusal : cases) {
        // The target starts out filled, since an empty one could not show whether a refused parse
        // had cleared it.
        MessageSet set;
        set.host = "kept";
        set.messages.push_back(Message("kept", MSG_PING, 0, {}));
        const MessageSet before = set;
        SetFileError error;
        EXPECT_FALSE(ParseMessageSet(refusal.text, set, error)) << refusal.what;
        EXPECT_EQ(set, before) << refusal.what;
        EXPECT_EQ(error.line, refusal.line) << refusal.what << ": " << DescribeSetFileError(error);
        EXPECT_EQ(error.column, refusal.column) << refusal.what << ": " << DescribeSetFileError(error);
        EXPECT_EQ(error.entry, refusal.entry) << refusal.what;
        EXPECT_EQ(error.field, refusal.field) << refusal.what;
        EXPECT_FALSE(error.problem.empty()) << refusal.what;
    }
}

// The description counts entries from 1 although error.entry counts from 0, so the second entry
// reads as 消息 2, followed by its name. Column 79 counts characters: the two in 温度 take six bytes
// in UTF-8, and a byte count would give 83.
TEST(SetFileTest, TheRefusalNamesTheEntryAndTheField) {
    MessageSet set;
    SetFileError error;
    ASSERT_FALSE(
        ParseMessageSet(File("{\"name\": \"ok\", \"type\": \"ping\"},\n{\"name\": \"温度\", \"type\": \"saveData\", "
                             "\"dataType\": 1, \"fields\": {\"messageNumber\": \"x\"}}"),
                        set, error));
    EXPECT_EQ(DescribeSetFileError(error),
              "第 4 行，第 79 列，消息 2（温度），字段 fields.messageNumber：此输入框只接受数字0-9");
}

// The head names no server or encoding, so host, port and encoding must come from defaults. An
// empty expect object is accepted and means any answer within the default time.
TEST(SetFileTest, AHandWrittenFileMayLeaveOutWhatHasADefault) {
    MessageSet set;
    SetFileError error;
    ASSERT_TRUE(
        ParseMessageSet(File("{\"name\": \"s\", \"type\": \"saveData\", \"dataType\": 3, \"fields\": {\"dataText\": "
                             "\"{}\"}, \"expect\": {}}"),
                        set, error))
        << DescribeSetFileError(error);
    EXPECT_EQ(set.host, "localhost");
    EXPECT_EQ(set.port, 876);
    EXPECT_EQ(set.encoding, WireEncoding::GBK);
    ASSERT_EQ(set.messages.size(), 1u);
    EXPECT_EQ(set.messages[0].fields.dataText, "{}");
    EXPECT_EQ(set.messages[0].expect, (Expectation{ExpectKind::ANY_ANSWER, 0, DEFAULT_ANSWER_WITHIN_MS}));
}

TEST(SetFileTest, FilesAreWrittenWholeAndReadBack) {
    const std::string path = testing::TempDir() + "set_file_test.jrvset.json";
    const MessageSet saved = EveryMessage(WireEncoding::GBK);
    std::string reason;
    ASSERT_TRUE(WriteMessageSetFile(path, saved, reason)) << reason;
    MessageSet opened;
    SetFileError error;
    ASSERT_TRUE(ReadMessageSetFile(path, opened, error)) << DescribeSetFileError(error);
    EXPECT_EQ(opened, saved);
    std::remove(path.c_str());
    EXPECT_FALSE(ReadMessageSetFile(path, opened, error));
    // With the file gone the failure has no place in a text, so the line is 0 and the problem
    // names the path instead.
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.problem.find(path), std::string::npos);
    EXPECT_FALSE(WriteMessageSetFile(testing::TempDir() + "no/such/folder/x.jrvset.json", saved, reason));
}

}  // namespace
}  // namespace jrv

namespace jrv {
namespace {

// The README's example: a connect, two save forms and a ping, written as the program writes sets.
TEST(SetFileTest, TheExampleSetIsInTheProgramsOwnForm) {
    const std::string path = std::string(JRV_TEST_DATA_DIR) + "/../../examples/device.jrvset.json";
    MessageSet set;
    SetFileError error;
    ASSERT_TRUE(ReadMessageSetFile(path, set, error)) << DescribeSetFileError(error);
    // Read as raw bytes, because the comparison below covers line ends as well.
    std::ifstream file(path, std::ios::binary);
    // The extra brackets around the first iterator keep this a variable; without them the line
    // would declare a function.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The parser also accepts other spacing, so this equality is what holds the example to the
    // exact printed layout after an edit.
    EXPECT_EQ(PrintMessageSet(set), text);
    ASSERT_EQ(set.messages.size(), 4u);
    EXPECT_EQ(set.messages[0].type, MSG_CONNECT);
    EXPECT_EQ(set.messages[1].type, MSG_SAVE_DATA);
    EXPECT_EQ(set.messages[2].type, MSG_SAVE_DATA);
    EXPECT_NE(set.messages[1].variant, set.messages[2].variant);
    EXPECT_EQ(set.messages[3].type, MSG_PING);
    for (const StoredMessage& message : set.messages)
        EXPECT_FALSE(EncodeStoredMessage(message, set.encoding).hexText.empty());
}

}  // namespace
}  // namespace jrv
