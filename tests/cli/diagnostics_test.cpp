// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What jrvbench says on standard error when it cannot do what it was asked:
// the program and the subcommand first, one language per message, a file that
// cannot be opened said as such before any check of its format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace jrv {
namespace {

using test::ProcessResult;
using test::RunJrvbench;
using Args = std::vector<std::string>;

struct Diagnostic {
    Args args;
    std::string err;  // the whole of standard error
};

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("diagnostics_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "folder");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }

    std::filesystem::path dir_;
};

TEST_F(DiagnosticsTest, EachNamesTheProgramAndTheSubcommandInOneLanguageAndExitsTwo) {
    const std::string missing = Path("missing.pcap"), folder = Path("folder");
    const std::string text = Write("text.pcap", "0XC0 0X00\n");
    const std::string unwritable = Write("unwritable.txt", "a,\uE831");
    std::vector<Diagnostic> cases = {
        // Command-line errors, in CLI11's words behind the program's own.
        {{"--bogus"}, "jrvbench: The following argument was not expected: --bogus\njrvbench: try 'jrvbench --help'\n"},
        {{"decode", "--bogus"},
         "jrvbench: decode: The following argument was not expected: --bogus\n"
         "jrvbench: decode: try 'jrvbench decode --help'\n"},
        {{"fleet", "merge"},
         "jrvbench: fleet merge: REPORT is required\njrvbench: fleet merge: try 'jrvbench fleet merge --help'\n"},
        // A file that is missing or cannot be read is said so, not called a wrong format.
        {{"read", missing}, "jrvbench: read: cannot open " + missing + ": No such file or directory\n"},
        {{"decode", "--each", missing}, "jrvbench: decode: cannot open " + missing + ": No such file or directory\n"},
        {{"read", folder}, "jrvbench: read: cannot read " + folder + ": Is a directory\n"},
        {{"decode", "--each", folder}, "jrvbench: decode: cannot read " + folder + ": Is a directory\n"},
        {{"read", text}, "jrvbench: read: 不是抓包文件: " + text + "\n"},
        // The translator's own words for text that is no hex.
        {{"decode", "0"}, "jrvbench: decode: 十六进制字符串不符合规则!\n"},
        {{"send", "C0 0"}, "jrvbench: send: 十六进制字符串不符合规则!\n"},
        // A character GBK cannot hold is refused with its option, never sent as '?'.
        {{"encode", "connect", "--device-id", "\uE78D", "--api-key", "k"},
         "jrvbench: encode: --device-id: U+E78D cannot be written in gbk\n"},
        {{"encode", "push", "--target", "d\uE864", "--data", "x"},
         "jrvbench: encode: --target: U+E864 cannot be written in gbk\n"},
        {{"encode", "save", "--type", "5", "--data-file", unwritable},
         "jrvbench: encode: --data-file: U+E831 cannot be written in gbk\n"},
    };
    // Root reads any file, so a file without read permission only tells a user apart.
    if (geteuid() != 0) {
        const std::string locked = Write("locked.pcap", "");
        chmod(locked.c_str(), 0);
        cases.push_back({{"read", locked}, "jrvbench: read: cannot open " + locked + ": Permission denied\n"});
    }
    for (const Diagnostic& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ProcessResult result = RunJrvbench(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(DiagnosticsTest, ACharacterGbkCannotHoldFitsUtf8) {
    const ProcessResult result =
        RunJrvbench({"encode", "connect", "--device-id", "\uE78D", "--api-key", "k", "--encoding", "utf-8"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("0X00 0X03 0XEE 0X9E 0X8D "), std::string::npos) << result.out;  // U+E78D in UTF-8
}

}  // namespace
}  // namespace jrv
