// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench decode --each`: many packets for one start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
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

// Packets, each as its own decode prints it, in the forms a script meets:
// bare digits, the "0X" form with CR LF, surplus bytes (a fault), and the
// last line without its line end.
const std::vector<std::string> PACKETS = {"C0 00", "0XD0 0X00 \r", "c00000", "30 03 00 01 41"};

std::string EachInput() {
    std::string text;
    for (const std::string& packet : PACKETS) text += packet + "\n\n  \n";
    text.pop_back();
    return text;
}

TEST(DecodeEachTest, PrintsWhatEachDecodeWouldInOrder) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "listing");
        std::string expected;
        for (const std::string& packet : PACKETS) {
            Args one{"decode"};
            if (json) one.push_back("--json");
            expected += RunJrvbench(one, packet).out + (json ? "" : "\n");
        }
        Args each{"decode", "--each"};
        if (json) each.push_back("--json");
        const ProcessResult result = RunJrvbench(each, EachInput());
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitCode, 1);  // c00000 has a surplus byte
    }
}

TEST(DecodeEachTest, ReadsFilesAndGoesOnPastLinesThatAreNoHex) {
    const auto folder = std::filesystem::temp_directory_path() / ("decode_each_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto good = folder / "good.txt", bad = folder / "bad.txt";
    std::ofstream(good) << "C0 00\nD0 00\n";
    std::ofstream(bad) << "C0 00\nGG\nD0 00\n";

    const ProcessResult sound = RunJrvbench({"decode", "--each", good.string()});
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_EQ(sound.out, RunJrvbench({"decode", "--each"}, "C0 00\nD0 00\n").out);

    // The bad line is reported with its place; the JSON Lines keep one object per packet line.
    const ProcessResult mixed = RunJrvbench({"decode", "--each", "--json", bad.string(), "-"}, "C0 00\n");
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_EQ(mixed.err, "jrvbench: decode: " + bad.string() + ":2: 十六进制字符串不符合规则!\n");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = mixed.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(mixed.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << mixed.out;
    EXPECT_EQ(lines[1], R"({"error":"十六进制字符串不符合规则!"})");
    EXPECT_EQ(lines[3], lines[0]);  // the C0 00 of standard input

    const ProcessResult missing = RunJrvbench({"decode", "--each", (folder / "none.txt").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace jrv
