// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The command line's shared rules: what is input, which arguments are text,
// help per subcommand, output into a closed pipe, no display, and missing modules.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_process.h"

// Runs the jrvbench program as a child process and compares its exit code, standard output and
// standard error with fixed expectations. Most tests go through RunJrvbench, which takes the
// arguments and then either a text for standard input or a RunSetting that names a file for it.
// The closed-pipe test spawns the program itself, because it needs its own descriptor setup, and
// passes this environment on. The fixture gives a test a fresh folder, so input files must be
// written there before the run that reads them.
extern char** environ;

namespace jrv {
namespace {

using test::ProcessResult;
using test::RunJrvbench;
using test::RunProgram;
using test::RunSetting;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

const std::string PING_LISTING_LF = "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\n第 1 字节 [ 0X00 ] // 消息长度 - 0\n";

// An environment variable of this process set for a scope, and put back as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* kept = std::getenv(name);
        if (kept != nullptr) before_ = kept;
        wasSet_ = kept != nullptr;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (wasSet_) {
            setenv(name_, before_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string before_;
    bool wasSet_ = false;
};

// A folder of its own for the files a test writes.
class CommandLineTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal. The folder name is kept only once the call has succeeded.
    void SetUp() override {
        char pattern[] = "/tmp/jrvbench-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // The stream is a temporary that is destroyed at the end of its statement, so the content is
    // flushed and the file closed before a child process opens the returned path. Binary mode
    // keeps the bytes as given.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string folder_;
};

TEST_F(CommandLineTest, DecodeEndsLinesWithLfAndReadsDashAsStandardInput) {
    EXPECT_EQ(RunJrvbench({"decode", "C0 00"}).out, PING_LISTING_LF);
    EXPECT_EQ(RunJrvbench({"decode", "-"}, "C0\n00\n").out, PING_LISTING_LF);
    // A listing far longer than one written piece keeps no CR anywhere.
    std::string big = "30 82 80 01 00 00";
    // The header's length bytes 82 80 01 carry seven bits each, lowest first: 2 + 0 * 128 + 1 *
    // 16384 = 16386. That is the two zero bytes of the ID length plus the 16384 bytes added here,
    // so the packet is complete.
    for (int i = 0; i < 16384; ++i) big += " 41";
    const ProcessResult result = RunJrvbench({"decode", big});
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    std::string crlf = RunJrvbench({"decode", "--crlf", big}).out;
    // Without this check a --crlf that did nothing would pass the comparison below.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    // Erasing the CR leaves its LF at the same index, and the search goes on from there. Only a CR
    // before an LF is removed, so a stray CR would stay and make the texts differ.
    for (size_t at = crlf.find("\r\n"); at != std::string::npos; at = crlf.find("\r\n", at)) crlf.erase(at, 1);
    EXPECT_EQ(crlf, result.out);
}

TEST_F(CommandLineTest, DecodeRefusesADirectoryAndTooLongInputEarly) {
    const ProcessResult directory = RunJrvbench({"decode"}, RunSetting{folder_, {}});
    EXPECT_EQ(directory.exitCode, 2);
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "jrvbench: decode: standard input is a directory\n");

    // A sparse 1 GiB file: refused by its size, never read.
    const std::string huge = Write("huge.txt", "");
    ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 30), 0);
    const ProcessResult file = RunJrvbench({"decode"}, RunSetting{huge, {}});
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_THAT(file.err, HasSubstr("decode: standard input holds more than 100663296 bytes"));

    // A stream is refused once it passes the limit.
    const ProcessResult stream = RunJrvbench({"decode"}, std::string((size_t{96} << 20) + 1, '0'));
    EXPECT_EQ(stream.exitCode, 2);
    EXPECT_THAT(stream.err, HasSubstr("holds more than"));
}

TEST_F(CommandLineTest, ArgumentsThatAreNotUtf8AreRefusedNamingTheOption) {
    const std::string gbk = "\xC9\xE8\xB1\xB8";  // 设备 in GBK
    struct Case {
        Args args;
        std::string named;
    };
    const Case cases[] = {
        {{"encode", "connect", "--device-id", gbk, "--api-key", "k"}, "--device-id"},
        {{"encode", "push", "--target=" + gbk, "--data", "x"}, "--target"},
        {{"decode", gbk}, "HEX"},
        {{"decode", "--json", gbk}, "HEX"},
        {{"encode", "push", "--data", "\xC0\x80"}, "--data"},  // an overlong NUL
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunJrvbench(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.named;
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err,
                    ::testing::StartsWith("jrvbench: " + c.args[0] + ": " + c.named + ": is not valid UTF-8 text\n"));
    }
    EXPECT_EQ(RunJrvbench({"encode", "connect", "--device-id", "设备", "--api-key", "k"}).exitCode, 0);
}

TEST_F(CommandLineTest, DataFileIsAlwaysAFileAndDashIsStandardInput) {
    const std::string expected = RunJrvbench({"encode", "push", "--target", "d", "--data", "abc"}).out;
    // The comparisons below would also hold between two empty outputs, so the reference must
    // contain something.
    ASSERT_FALSE(expected.empty());
    // The file holds a text that names another file: its text is the data.
    const std::string other = Write("other.bin", "not this");
    const std::string named = Write("named.txt", "abc");
    EXPECT_EQ(RunJrvbench({"encode", "push", "--target", "d", "--data-file", named}).out, expected);
    EXPECT_EQ(RunJrvbench({"encode", "push", "--target", "d", "--data-file", "-"}, "abc").out, expected);
    const std::string path = Write("path.txt", other);
    const std::string fromFile = RunJrvbench({"encode", "push", "--target", "d", "--data-file", path}).out;
    EXPECT_EQ(fromFile, RunJrvbench({"encode", "push", "--target", "d", "--data-file", "-"}, other).out);
    // Given to --data, the path is opened and the content "not this" is encoded. Given through
    // --data-file, the characters of the path are the data, so the two packets must differ.
    EXPECT_NE(fromFile, RunJrvbench({"encode", "push", "--target", "d", "--data", other}).out);

    // The data text of save type 1 from a file.
    const std::string json = Write("data.json", "{\"t\":1}");
    EXPECT_EQ(RunJrvbench({"encode", "save", "--type", "1", "--data-file", json}).out,
              RunJrvbench({"encode", "save", "--type", "1", "--data", "{\"t\":1}"}).out);

    const ProcessResult missing = RunJrvbench({"encode", "push", "--target", "d", "--data-file", folder_ + "/nosuch"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("nosuch: No such file or directory"));
    EXPECT_EQ(RunJrvbench({"encode", "push", "--target", "d", "--data-file", folder_}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"encode", "push", "--data", "a", "--data-file", named}).exitCode, 2);
    // The data-or-path --data still takes a missing file's name as the text.
    EXPECT_EQ(RunJrvbench({"encode", "push", "--target", "d", "--data", folder_ + "/nosuch"}).exitCode, 0);
}

TEST_F(CommandLineTest, HelpListsOnlyTheOptionsOfTheSubcommandOrMessage) {
    const ProcessResult decode = RunJrvbench({"decode", "--help"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_THAT(decode.out, HasSubstr("--device"));
    EXPECT_THAT(decode.out, ::testing::Not(HasSubstr("--host")));

    const ProcessResult push = RunJrvbench({"encode", "push", "--help"});
    EXPECT_EQ(push.exitCode, 0);
    EXPECT_THAT(push.out, HasSubstr("Usage: jrvbench encode push [OPTIONS]"));
    // The blank after "--data " keeps the entry for --data-file from satisfying the check for
    // --data.
    for (const char* option : {"--target", "--data ", "--data-file", "--encoding", "--help"})
        EXPECT_THAT(push.out, HasSubstr(option));
    // The two leading blanks tie the match to an entry in the option list, so a mention after a
    // single blank inside a description would not fail the test.
    for (const char* option : {"  --device-id", "  --type", "  --msg-no", "  --description"})
        EXPECT_THAT(push.out, ::testing::Not(HasSubstr(option)));

    const ProcessResult all = RunJrvbench({"encode", "--help"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_THAT(all.out, HasSubstr("--device-id"));
    EXPECT_THAT(all.out, HasSubstr("--msg-no"));
}

// A start gives options only to the subcommands its arguments name; the
// top-level help still lists all, and a name given as a value changes nothing.
TEST_F(CommandLineTest, EverySubcommandIsListedAndOneNamedAsAValueStaysAValue) {
    const ProcessResult help = RunJrvbench({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    const char* const LISTED[] = {
        "  decode                      Print the annotated listing of one packet given as hex text\n",
        "  encode                      Encode one message as the debugger does",
        "  send                        Send packets to a cloud server",
        "  serve                       Play the device cloud",
        "  fleet                       Run a fleet of simulated devices",
        "  read                        Print the annotated listing of every JRV packet",
        "  dissector                   Print the Wireshark Lua dissector",
    };
    for (const char* line : LISTED)
        EXPECT_THAT(help.out, HasSubstr(line));

    const ProcessResult push = RunJrvbench({"encode", "push", "--target", "decode", "--data", "read"});
    EXPECT_EQ(push.exitCode, 0) << push.err;
    EXPECT_EQ(push.out, "0X30 0X0C 0X00 0X06 0X64 0X65 0X63 0X6F 0X64 0X65 0X72 0X65 0X61 0X64 \n");
}

// The exit status of jrvbench with the arguments, its standard input from
// inputPath and its standard output a pipe whose reader closed at once.
int ExitStatusIntoAClosedPipe(const Args& arguments, const std::string& inputPath) {
    int output[2];
    if (pipe(output) != 0) return -1;
    close(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    std::vector<std::string> words{JRVBENCH_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, JRVBENCH_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CommandLineTest, OutputIntoAClosedPipeEndsQuietlyWithZero) {
    // A listing of several MiB into a pipe whose reader closed at once.
    const std::string hex = Write("big.hex", "30 A0 80 C0 00 00 00" + std::string(size_t{3} << 20, 'A'));
    EXPECT_EQ(ExitStatusIntoAClosedPipe({"decode"}, hex), 0);
    // The version the executable prints itself, and the help its module prints.
    EXPECT_EQ(ExitStatusIntoAClosedPipe({"--version"}, "/dev/null"), 0);
    EXPECT_EQ(ExitStatusIntoAClosedPipe({"--help"}, "/dev/null"), 0);
}

TEST_F(CommandLineTest, AWriteErrorOnStandardOutputIsSaidAndGivesOne) {
    for (const char* argument : {"--version", "--help"}) {
        const ProcessResult full = RunProgram("sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", JRVBENCH_PATH, argument});
        EXPECT_EQ(full.exitCode, 1) << argument;
        EXPECT_EQ(full.err, "jrvbench: cannot write standard output: No space left on device\n") << argument;
    }
}

// The executable alone, as an installation of the command line without the
// window's package has it: --version needs no module, the window names the
// package it is in, and a window module that is there but broken is told apart.
TEST_F(CommandLineTest, WithoutItsModulesTheExecutableSaysWhatIsMissing) {
    const std::string alone = folder_ + "/jrvbench";
    std::filesystem::copy_file(JRVBENCH_PATH, alone);
    const ProcessResult version = RunProgram(alone, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "jrvbench 2.0.0\n");

    const ProcessResult decode = RunProgram(alone, {"decode", "C0 00"});
    EXPECT_EQ(decode.exitCode, 1);
    EXPECT_EQ(decode.out, "");
    EXPECT_THAT(decode.err, ::testing::StartsWith("jrvbench: cannot load the subcommands: "));
    EXPECT_THAT(decode.err, HasSubstr("jrvbench_commands.so"));
#ifdef JRV_WITH_UI
    const ScopedVariable platform("QT_QPA_PLATFORM", "offscreen");
    const ProcessResult missing = RunProgram(alone, {});
    Write("jrvbench_window.so", "not a module");
    const ProcessResult broken = RunProgram(alone, {});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "jrvbench: the window is not installed (it is in the package jrvbench-gui); the "
                           "subcommands work without it, see jrvbench --help\n");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_THAT(broken.err, ::testing::StartsWith("jrvbench: cannot open the window: "));
    EXPECT_THAT(broken.err, HasSubstr("jrvbench_window.so"));
#endif
}

TEST_F(CommandLineTest, WithoutADisplayTheWindowCommandSaysSoInOneLine) {
#ifndef JRV_WITH_UI
    GTEST_SKIP() << "built without the window";
#endif
    const ProcessResult result =
        RunJrvbench({}, RunSetting{"", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, ::testing::StartsWith("jrvbench: no display found"));
    EXPECT_THAT(result.err, HasSubstr("--help"));
    // The first line feed is also the last character, so the message is exactly one line. An empty
    // text would pass this comparison too, but fails the prefix check above.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
}

TEST_F(CommandLineTest, ADisplayThatCannotBeOpenedIsSaidInOneLine) {
#ifndef JRV_WITH_UI
    GTEST_SKIP() << "built without the window";
#endif
    // A display number no X server here has.
    const ProcessResult result = [] {
        const ScopedVariable display("DISPLAY", ":7931");
        return RunJrvbench({}, RunSetting{"", {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}});
    }();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "jrvbench: cannot open display :7931\n");
}

}  // namespace
}  // namespace jrv
