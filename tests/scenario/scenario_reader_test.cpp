// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading scenario files: what each field becomes, and every refusal with
// the line and column of the value at fault and the field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "codec/message_catalogue.h"
#include "scenario/scenario_reader.h"

namespace jrv {
namespace {

// Hands scenario text to ReadScenario, or files to ReadScenarioFile, and compares the filled
// Scenario or the returned refusal with what is expected. A refusal whose line is 0 means success;
// otherwise it carries line, column, field path and reason. Hex strings, push text and push files
// all end up as bytes in the rule's action during reading, so the tests can compare them without a
// server. The tests with push files build their own files in the temporary folder and remove them
// at the end.
TEST(ScenarioReader, ReadsEveryFieldOfAFullScenario) {
    const char* text = R"({
  "format": 1,
  "name": "flaky",
  "checks": {"minBackoffMs": 2500},
  "rules": [
    {"name": "refuse", "match": {"type": "connect", "deviceId": "s-*", "nth": 1}, "action": {"kind": "code", "code": 5}},
    {"match": {"every": 3, "count": "device", "fromMs": 10, "toMs": 20}, "action": {"kind": "delay", "ms": 1, "maxMs": 9}},
    {"action": {"kind": "pieces", "bytes": 2, "gapMs": 40}},
    {"action": {"kind": "hex", "hex": "0XD0 0X00"}},
    {"action": {"kind": "close", "when": "before", "reason": 7}},
    {"action": {"kind": "push", "data": "on", "ms": 50, "expectAnswerMs": 900}}
  ]
})";
    Scenario scenario;
    ASSERT_EQ(ReadScenario(text, "", scenario).line, 0);
    EXPECT_EQ(scenario.name, "flaky");
    EXPECT_EQ(scenario.checks.minBackoffMs, 2500);
    // Fatal, since the checks below index the rules up to 5.
    ASSERT_EQ(scenario.rules.size(), 6u);
    const ScenarioRule& refuse = scenario.rules[0];
    EXPECT_EQ(refuse.name, "refuse");
    EXPECT_EQ(refuse.match.messageType, MSG_CONNECT);
    EXPECT_EQ(refuse.match.deviceGlob, "s-*");
    // The rule gives no count, so this is the default scope.
    EXPECT_EQ(refuse.match.scope, CountScope::TYPE);
    EXPECT_EQ(refuse.action.code, 5);
    const ScenarioRule& delay = scenario.rules[1];
    // An unnamed rule is named by its position counted from 1, while the field paths in refusals
    // count from 0: this same rule would be rules[1] there.
    EXPECT_EQ(delay.name, "#2");
    // A match without a type takes packets of any type.
    EXPECT_EQ(delay.match.messageType, ANY_TYPE);
    EXPECT_EQ(delay.match.every, 3u);
    EXPECT_EQ(delay.match.scope, CountScope::DEVICE);
    EXPECT_EQ(delay.match.fromMs, 10);
    EXPECT_EQ(delay.match.toMs, 20);
    EXPECT_EQ(delay.action.maxMs, 9);
    // This rule and those after it have no match object at all, which is allowed; an action is
    // required.
    EXPECT_EQ(scenario.rules[2].action.pieceBytes, 2u);
    EXPECT_EQ(scenario.rules[3].action.bytes, (std::vector<uint8_t>{0xD0, 0x00}));
    EXPECT_TRUE(scenario.rules[4].action.closeBefore);
    EXPECT_EQ(scenario.rules[4].action.closeReason, 7);
    EXPECT_EQ(scenario.rules[5].action.bytes, (std::vector<uint8_t>{'o', 'n'}));
    EXPECT_EQ(scenario.rules[5].action.expectAnswerMs, 900);
}

// One scenario text with the refusal it must give. Lines and columns count from 1, and field is
// empty when the fault lies with the text or the outermost object.
struct RefusalCase {
    const char* text;
    int line;
    int column;
    const char* field;
    const char* reason;  // the start of it
};

TEST(ScenarioReader, RefusesWithLineColumnAndField) {
    // The position is that of the value, not of its name: in the text with "rule" the name starts
    // at column 15, but the refusal points at 23, where its list opens. For a missing field it is
    // the object that lacks it, as in column 25 for the rule without an action. For a field given
    // twice it is the second value.
    const RefusalCase cases[] = {
        {"{\"format\": 1,\n \"rules\": [}", 2, 12, "", "not JSON"},
        {"{\"format\": 1, \"rules\": []} x", 1, 28, "", "text after the JSON"},
        {"{\"rules\": []}", 1, 1, "", "no field format"},
        {"{\"format\": 2, \"rules\": []}", 1, 12, "format", "not a whole number from 1 to 1"},
        {"{\"format\": 1, \"rule\": []}", 1, 23, "rule", "unknown field"},
        {"{\"format\": 1,\n \"rules\": [\n  {\"action\": {\"kind\": \"drop\"}},\n  {\"match\": {\"typ\": \"ping\"}}]}",
         4, 21, "rules[1].match.typ", "unknown field"},
        {"{\"format\": 1, \"rules\": [{\"match\": {\"type\": \"close\"}, \"action\": {\"kind\": \"drop\"}}]}", 1, 44,
         "rules[0].match.type", "not one of"},
        {"{\"format\": 1, \"rules\": [{\"match\": {\"type\": \"ping\"}, \"action\": {\"kind\": \"code\", \"code\": 1}}]}",
         1, 63, "rules[0].action", "kind code needs"},
        {"{\"format\": 1, \"rules\": [{\"match\": {\"type\": \"connect\"}, \"action\": {\"kind\": \"code\", \"code\": 10}}]}",
         1, 91, "rules[0].action.code", "not a whole number from 1 to 9"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"drop\", \"ms\": 5}}]}", 1, 59, "rules[0].action.ms",
         "unknown field for kind drop"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"hex\", \"hex\": \"0XG1\"}}]}", 1, 59,
         "rules[0].action.hex", "not pairs"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"push\"}}]}", 1, 36, "rules[0].action", "give either"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"push\", \"file\": \"no/such/file\"}}]}", 1, 61,
         "rules[0].action.file", "no file"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"push\", \"data\": \"a\\ue78d\"}}]}", 1, 61,
         "rules[0].action.data", "U+E78D cannot be written in gbk"},
        {"{\"format\": 1, \"rules\": [{\"match\": {\"fromMs\": 5, \"toMs\": 5}, \"action\": {\"kind\": \"drop\"}}]}", 1,
         57, "rules[0].match.toMs", "not after fromMs"},
        {"{\"format\": 1, \"rules\": [{\"match\": {}}]}", 1, 25, "rules[0]", "no field action"},
        {"{\"format\": 1, \"rules\": [], \"rules\": [1]}", 1, 37, "rules", "given twice"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"wait\"}}]}", 1, 45, "rules[0].action.kind",
         "kind is not one of"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"delay\", \"ms\": -1}}]}", 1, 60, "rules[0].action.ms",
         "not a whole number"},
        {"{\"format\": 1, \"rules\": [{\"action\": {\"kind\": \"delay\", \"ms\": 1.5}}]}", 1, 60,
         "rules[0].action.ms", "not a whole number"},
    };
    for (const RefusalCase& each : cases) {
        Scenario scenario;
        // Set beforehand, so that a reader which filled in the scenario before finding the fault
        // would be caught.
        scenario.name = "kept";
        const ScenarioRefusal refusal = ReadScenario(each.text, "", scenario);
        EXPECT_EQ(refusal.line, each.line) << each.text;
        EXPECT_EQ(refusal.column, each.column) << each.text;
        EXPECT_EQ(refusal.field, each.field) << each.text;
        // Searching backwards from position 0 can only match at the very start, so this tests a
        // prefix; the full reason may go on with details.
        EXPECT_EQ(refusal.reason.rfind(each.reason, 0), 0u) << each.text << " gave " << refusal.reason;
        EXPECT_EQ(scenario.name, "kept") << "nothing of a refused scenario is used";
    }
}

TEST(ScenarioReader, PushFileRelativeToTheScenarioAndItsLimit) {
    const std::string folder = ::testing::TempDir();
    const std::string body = folder + "/scenario_push_body.bin";
    const std::string big = folder + "/scenario_push_big.bin";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before anything reads it. The other writes here rely on the same.
    std::ofstream(body, std::ios::binary) << "firmware";
    // 65536 bytes is exactly 64 times 1024, and that is already refused: a push file has to be
    // smaller.
    std::ofstream(big, std::ios::binary) << std::string(65536, 'x');
    const std::string path = folder + "/scenario_push.json";
    // The rule gives a bare file name, which is looked up beside the scenario file and not in the
    // working directory.
    std::ofstream(path) << R"({"format": 1, "rules": [{"action": {"kind": "push", "file": "scenario_push_body.bin"}}]})";
    Scenario scenario;
    ASSERT_EQ(ReadScenarioFile(path, scenario).line, 0);
    EXPECT_EQ(std::string(scenario.rules.at(0).action.bytes.begin(), scenario.rules.at(0).action.bytes.end()),
              "firmware");
    // Opening the stream again truncates the file, so the same path now holds a scenario that
    // names the big file.
    std::ofstream(path) << R"({"format": 1, "rules": [{"action": {"kind": "push", "file": "scenario_push_big.bin"}}]})";
    const ScenarioRefusal refusal = ReadScenarioFile(path, scenario);
    EXPECT_EQ(refusal.field, "rules[0].action.file");
    // RefusalText puts the name it is given in front, then line, column, field and reason. Column
    // 61 is the opening quote of the file name.
    EXPECT_EQ(RefusalText("s.json", refusal), "s.json:1:61: rules[0].action.file: 文件大小超过了64K");
    for (const std::string& file : {body, big, path}) std::remove(file.c_str());
}

// A scenario is shared like a message set: its push files come from its own
// folder unless files are allowed. Out of it: "..", an absolute path, a link
// that leads out; within it: a file, a link to one beside it, a subfolder's.
TEST(ScenarioReader, PushFilesOutsideTheScenarioFolderOnlyWhenAllowed) {
    namespace fs = std::filesystem;
    // The process ID keeps test processes that run at the same time out of each other's folders.
    const fs::path root = fs::path(::testing::TempDir()) / ("scenario_files_" + std::to_string(::getpid()));
    // The scenario lives one level below root, so secret.txt in root is outside its folder yet
    // reachable by "..", by absolute path or through a link.
    const fs::path folder = root / "shared";
    fs::create_directories(folder / "sub");
    std::ofstream(root / "secret.txt", std::ios::binary) << "secret";
    std::ofstream(folder / "body.bin", std::ios::binary) << "body";
    std::ofstream(folder / "sub" / "deeper.bin", std::ios::binary) << "deeper";
    fs::create_symlink(root / "secret.txt", folder / "out.link");
    // A relative link target is resolved from the folder that holds the link, so this one stays
    // inside.
    fs::create_symlink("body.bin", folder / "in.link");
    fs::create_symlink(root, folder / "up.link");  // a folder link out: up.link/secret.txt
    struct Case {
        std::string file;
        std::string content;
        bool inside;
    };
    // The file text goes into the JSON unescaped, so an entry here must not contain quotes or
    // backslashes. For an entry marked inside, the plain read must succeed; for the others it must
    // be refused and succeed only when files are allowed.
    const Case cases[] = {
        {"../secret.txt", "secret", false},
        {(root / "secret.txt").string(), "secret", false},
        {"out.link", "secret", false},
        {"up.link/secret.txt", "secret", false},
        {"sub/../body.bin", "body", false},  // inside after all, but written to climb out
        {"body.bin", "body", true},
        {"in.link", "body", true},
        {"sub/deeper.bin", "deeper", true},
        {"./sub/deeper.bin", "deeper", true},
    };
    const std::string path = (folder / "push.json").string();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.file);
        // Each case overwrites the same scenario file, so it has to be written before either read
        // below.
        std::ofstream(path) << R"({"format": 1, "rules": [{"action": {"kind": "push", "file": ")" + each.file + R"("}}]})";
        Scenario scenario;
        const ScenarioRefusal refusal = ReadScenarioFile(path, scenario);
        if (each.inside) {
            ASSERT_EQ(refusal.line, 0) << refusal.reason;
            EXPECT_EQ(std::string(scenario.rules.at(0).action.bytes.begin(), scenario.rules.at(0).action.bytes.end()),
                      each.content);
            // Files within the folder are not listed, even when reached through a link.
            EXPECT_TRUE(scenario.filesOutside.empty());
            continue;
        }
        EXPECT_EQ(refusal.field, "rules[0].action.file");
        EXPECT_EQ(refusal.reason.rfind("not within the scenario's folder", 0), 0u) << refusal.reason;
        // The refusal has to tell the user which option would let the file in.
        EXPECT_NE(refusal.reason.find("--allow-files"), std::string::npos);
        Scenario allowed;
        // The same file read again, with the last argument now allowing files outside. A fresh
        // Scenario takes the result, so nothing can be left over from the refused read.
        ASSERT_EQ(ReadScenarioFile(path, allowed, DEFAULT_WIRE_ENCODING, true).line, 0);
        EXPECT_EQ(std::string(allowed.rules.at(0).action.bytes.begin(), allowed.rules.at(0).action.bytes.end()),
                  each.content);
        // The list keeps the path as the scenario wrote it, not where it leads: for out.link it
        // holds "out.link" and not the path of secret.txt.
        EXPECT_EQ(allowed.filesOutside, std::vector<std::string>{each.file});
    }
    // remove_all deletes links without following them, so up.link, which points back at root,
    // causes no loop.
    fs::remove_all(root);
}

}  // namespace
}  // namespace jrv
