// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench serve with a scenario and a conformance report, as a process:
// devices driven by jrvbench send, the JUnit report read by junitparser and
// the JSON report by python3 -m json.tool.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run_process.h"
#include "serve_process.h"

namespace jrv::test {
namespace {

using ::testing::HasSubstr;

// The second byte, 0x12, counts the 18 bytes after it, and the two bytes 00 04 count the four of
// "dev1". A longer device ID or key needs its own length and the second byte changed with it.
const std::string CONNECT = "10 12 00 03 4A 52 56 01 40 01 2C 00 04 64 65 76 31 00 01 6B";  // device dev1, key k
const std::string PING = "C0 00";

// Named for the process: test programs of other build trees may run at the same time.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before a child process is started to read it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The standard output of a command (with its errors), and its exit status.
std::pair<int, std::string> RunShell(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, {}};
    char chunk[4096];
    while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    // The loop above has read to the end of the output by now, so the child cannot be stuck on a
    // full pipe while pclose waits for it.
    const int status = pclose(pipe);
    // -1 stands for a command that did not exit normally, such as one ended by a signal, and also
    // for a pipe that could not be opened.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Debian's python3, for which the JUnit reader is packaged.
const std::string PYTHON = "/usr/bin/python3";
// One line per suite: "<device ID>|<tests>|<failed cases>".
constexpr const char* JUNIT_READER = R"(import sys
from junitparser import JUnitXml, Failure
for suite in JUnitXml.fromfile(sys.argv[1]):
    failed = [case.name for case in suite if any(isinstance(r, Failure) for r in case.result)]
    print(suite.name.split(' ')[0], suite.tests, ','.join(failed), sep='|')
)";
// Prints the same line shape as JUNIT_READER, so that both report formats can be compared with one
// expected string.
constexpr const char* JSON_READER = R"(import json, sys
for suite in json.load(open(sys.argv[1]))['suites']:
    failed = [case['name'] for case in suite['cases'] if not case['passed']]
    print(suite['deviceId'], len(suite['cases']), ','.join(failed), sep='|')
)";

// A device that connects and pings, and one that pings without connecting.
int ServeTwoDevices(const std::vector<std::string>& reportArguments, std::string& serveErrors) {
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the number
    // is then read from the server's listening line.
    std::vector<std::string> arguments = {"serve", "--port", "0", "--until-devices", "2"};
    arguments.insert(arguments.end(), reportArguments.begin(), reportArguments.end());
    ServeProcess serve(arguments);
    const int port = serve.WaitListening();
    // serveErrors stays untouched on this path, and the destructor of serve kills the process.
    if (port == 0) return -1;
    const std::string portText = std::to_string(port);
    // The devices run one after the other, which fixes the order of the suites the tests expect:
    // dev1 first, then the device without an ID.
    RunJrvbench({"send", "--host", "127.0.0.1", "--port", portText, "--wait", "0.2", CONNECT, PING});
    RunJrvbench({"send", "--host", "127.0.0.1", "--port", portText, "--wait", "0.2", PING});
    // No signal is sent: the server has to end by itself after the second device, within the
    // waitMs of ServeProcess.
    const int status = serve.WaitExit();
    // WaitExit has read the error stream to its end, so the copy is complete; it must be taken
    // before serve goes out of scope.
    serveErrors = serve.err;
    return status;
}

TEST(ServeReport, JunitReadByAJunitConsumerWithTheFailedCheck) {
    const std::string report = TempPath("serve_report.xml");
    const std::string reader = TempPath("junit_reader.py");
    WriteFile(reader, JUNIT_READER);
    std::string errors;
    // 5 is the status expected when a check failed for some device; AllPassedGivesZero holds the
    // counterpart, 0.
    EXPECT_EQ(ServeTwoDevices({"--report", report}, errors), 5) << errors;
    const auto [status, output] = RunShell(PYTHON + " " + reader + " " + report);
    EXPECT_EQ(status, 0) << output;
    // dev1 has six cases and no failed one. The second device never sent a connect request, so its
    // ID field is empty, and of its six cases only connectFirst failed.
    EXPECT_EQ(output, "dev1|6|\n|6|connectFirst\n");
    std::ifstream file(report);
    const std::string xml{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_THAT(xml, HasSubstr("the first packet is a well-formed connect request: packet 1 is no connect request"));
    EXPECT_THAT(xml, HasSubstr("packet: 0XC0 0X00 "));
    std::remove(report.c_str());
    std::remove(reader.c_str());
}

TEST(ServeReport, JsonParsesAndHoldsTheSameVerdicts) {
    const std::string report = TempPath("serve_report.json");
    const std::string reader = TempPath("json_reader.py");
    WriteFile(reader, JSON_READER);
    std::string errors;
    EXPECT_EQ(ServeTwoDevices({"--report", report, "--report-format", "json"}, errors), 5) << errors;
    // json.tool exits with a non-zero status on text that is not valid JSON, so this checks the
    // syntax apart from the fields JSON_READER looks up.
    const auto [toolStatus, pretty] = RunShell(PYTHON + " -m json.tool " + report);
    EXPECT_EQ(toolStatus, 0) << pretty;
    const auto [status, output] = RunShell(PYTHON + " " + reader + " " + report);
    EXPECT_EQ(output, "dev1|6|\n|6|connectFirst\n");
    std::remove(report.c_str());
    std::remove(reader.c_str());
}

TEST(ServeReport, AllPassedGivesZero) {
    const std::string report = TempPath("serve_report_pass.xml");
    ServeProcess serve({"serve", "--port", "0", "--until-devices", "1", "--report", report});
    const int port = serve.WaitListening();
    ASSERT_NE(port, 0);
    // One device is enough here: it connects before it pings, so connectFirst passes, unlike for
    // the second device of ServeTwoDevices.
    RunJrvbench({"send", "--host", "127.0.0.1", "--port", std::to_string(port), "--wait", "0.2", CONNECT, PING});
    EXPECT_EQ(serve.WaitExit(), 0) << serve.err;
    std::remove(report.c_str());
}

TEST(ServeReport, ScenarioRefusedBeforeTheServerStarts) {
    const std::string scenario = TempPath("refused_scenario.json");
    // The line breaks and spaces matter, as the expected message names a line and a column in this
    // text.
    WriteFile(scenario, "{\"format\": 1,\n \"rules\": [\n  {\"action\": {\"kind\": \"drop\"}},\n"
                        "  {\"match\": {\"typ\": \"ping\"}, \"action\": {\"kind\": \"drop\"}}]}\n");
    // Neither --duration nor --until-devices is given, so the process ends by itself only because
    // the scenario is refused.
    const ProcessResult result = RunJrvbench({"serve", "--port", "0", "--scenario", scenario});
    EXPECT_EQ(result.exitCode, 2);
    // 4:21 is the place of the value "ping": on the fourth line "typ" takes columns 14 to 18, and
    // the colon and a space come before column 21. The index in rules[1] counts from 0, so it is
    // the second rule.
    EXPECT_EQ(result.err, "scenario refused: " + scenario + ":4:21: rules[1].match.typ: unknown field\n");
    std::remove(scenario.c_str());
}

// A scenario that pushes a file from outside its folder is refused, unless
// --allow-files, with which the push goes to the device.
TEST(ServeReport, APushFileOutsideTheScenarioFolderNeedsAllowFiles) {
    const std::string secret = TempPath("outside_secret.txt");
    WriteFile(secret, "secret");
    const std::string scenario = TempPath("outside_scenario.json");
    WriteFile(scenario, R"({"format": 1, "rules": [{"match": {"type": "connect"},
        "action": {"kind": "push", "file": ")" + secret + R"("}}]})");
    const ProcessResult refused = RunJrvbench({"serve", "--port", "0", "--scenario", scenario});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("rules[0].action.file: not within the scenario's folder"));
    // The same scenario as in the refused run, so --allow-files is what makes the difference;
    // --duration ends this run without a signal.
    ServeProcess serve({"serve", "--port", "0", "--duration", "1", "--allow-files", "--scenario", scenario});
    const int port = serve.WaitListening();
    ASSERT_NE(port, 0) << serve.err;
    const ProcessResult sent =
        RunJrvbench({"send", "--host", "127.0.0.1", "--port", std::to_string(port), "--wait", "0.3", CONNECT});
    EXPECT_THAT(sent.out, HasSubstr("0X73 0X65 0X63 0X72 0X65 0X74"));  // "secret"
    EXPECT_EQ(serve.WaitExit(), 0);
    for (const std::string& file : {secret, scenario}) std::remove(file.c_str());
}

TEST(ServeReport, DurationStopsTheServer) {
    const std::string scenario = TempPath("delay_scenario.json");
    WriteFile(scenario, R"({"format": 1, "rules": [
        {"name": "late", "match": {"type": "ping"}, "action": {"kind": "delay", "ms": 100}}]})");
    ServeProcess serve({"serve", "--port", "0", "--duration", "1", "--scenario", scenario});
    const int port = serve.WaitListening();
    ASSERT_NE(port, 0);
    const ProcessResult sent =
        RunJrvbench({"send", "--host", "127.0.0.1", "--port", std::to_string(port), "--wait", "0.5", CONNECT, PING});
    EXPECT_THAT(sent.out, HasSubstr("0XD0 0X00"));
    // Must come before the checks of serve.out, which is filled only while a wait reads the pipes.
    EXPECT_EQ(serve.WaitExit(), 0);
    EXPECT_THAT(serve.out, HasSubstr("场景规则作用于设备dev1"));
    // The printed rule number counts from 1, while the refusal messages count from 0: this rule
    // would be rules[0] there.
    EXPECT_THAT(serve.out, HasSubstr("规则1 \"late\": delay 100 ms"));
    std::remove(scenario.c_str());
}

}  // namespace
}  // namespace jrv::test
