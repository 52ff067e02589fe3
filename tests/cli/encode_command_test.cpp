// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench encode`.
#include <gtest/gtest.h>

#include <stdlib.h>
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

// Runs the encode subcommand from tables of argument lists and compares what it prints with the
// full expected text. Encode puts the subcommand's name in front of a row; it takes the list by
// value, so the table stays unchanged. The tests follow the three outcomes: hex text on standard
// output with exit code 0, a refusal message on standard error with 1, and a wrong command line
// with 2. The last test writes a small file to show which message types read --data as a path.
Args Encode(Args args) {
    args.insert(args.begin(), "encode");
    return args;
}

TEST(EncodeCommandTest, PrintsTheHexTextAndALineEnd) {
    struct Case {
        Args args;
        std::string out;
    };
    // The second byte is the length of what follows: in the push row 0X05 is two bytes of target
    // length, one of target and two of data. Message number 258 becomes 0X01 0X02, high byte
    // first. The time 20160705123045 becomes six bytes that start with 2016 - 2000 = 16, or 0X10.
    // JSON is laid out anew with line feeds and tabs, so the seven typed characters of {"a":1}
    // take 0X0B = 11 bytes.
    const Case cases[] = {
        {{"ping"}, "0XC0 0X00 \n"},
        {{"connect", "--device-id", "1234"},
         "0X10 0X11 0X00 0X03 0X4A 0X52 0X56 0X01 0X40 0X01 0X2C 0X00 0X04 0X31 0X32 0X33 0X34 0X00 0X00 \n"},
        {{"connect-auth", "--project-id", "P", "--auth-info", "A"},
         "0X10 0X11 0X00 0X03 0X4A 0X52 0X56 0X01 0XC0 0X01 0X2C 0X00 0X00 0X00 0X01 0X50 0X00 0X01 0X41 \n"},
        {{"push", "--target", "d", "--data", "hi"}, "0X30 0X05 0X00 0X01 0X64 0X68 0X69 \n"},
        {{"save", "--type", "5", "--msg-no", "258", "--target", "7", "--data", "a;b"},
         "0X80 0X0C 0XC0 0X00 0X01 0X37 0X01 0X02 0X05 0X00 0X03 0X61 0X3B 0X62 \n"},
        {{"save", "--type", "6", "--time", "20160705123045", "--data", "a"},
         "0X80 0X0B 0X00 0X06 0X10 0X07 0X05 0X0C 0X1E 0X2D 0X00 0X01 0X61 \n"},
        {{"save", "--type", "3", "--data", "{\"a\":1}"},
         "0X80 0X0F 0X00 0X03 0X00 0X0B 0X7B 0X0A 0X09 0X22 0X61 0X22 0X3A 0X09 0X31 0X0A 0X7D \n"},
        {{"save", "--type", "2", "--description", "{\"ds_id\":1}", "--data", "z"},
         "0X80 0X18 0X00 0X02 0X00 0X0F 0X7B 0X0A 0X09 0X22 0X64 0X73 0X5F 0X69 0X64 0X22 0X3A 0X09 0X31 0X0A 0X7D "
         "0X00 0X00 0X00 0X01 0X7A \n"},
        // 号 is 0xBA 0xC5 in GBK and 0xE5 0x8F 0xB7 in UTF-8.
        {{"connect", "--device-id", "号"},
         "0X10 0X0F 0X00 0X03 0X4A 0X52 0X56 0X01 0X40 0X01 0X2C 0X00 0X02 0XBA 0XC5 0X00 0X00 \n"},
        {{"connect", "--device-id", "号", "--encoding", "utf-8"},
         "0X10 0X10 0X00 0X03 0X4A 0X52 0X56 0X01 0X40 0X01 0X2C 0X00 0X03 0XE5 0X8F 0XB7 0X00 0X00 \n"},
    };
    for (const Case& c : cases) {
        // The ping row has a single argument and needs the guard. The other rows have at least
        // three, so reading the third is within range.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] + " " + c.args[2] : ""));
        const ProcessResult result = RunJrvbench(Encode(c.args));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST(EncodeCommandTest, ARefusalIsTheMessageOnStandardErrorWithExitOne) {
    struct Case {
        Args args;
        std::string err;
    };
    const Case cases[] = {
        {{"save", "--type", "1", "--msg-no", "65536", "--data", "{}"}, "消息编码值格式错误，其范围0-65535\n"},
        {{"save", "--type", "7", "--msg-no", "-1", "--data", "1,2"}, "消息编码值格式错误，其范围0-65535\n"},
        {{"save", "--type", "6", "--time", "2016", "--data", "x"}, "默认时间格式错误\n"},
        {{"save", "--type", "4", "--data", "{"}, "json字符串不符合json格式\n"},
        {{"save", "--type", "3", "--data", "{}"},
         "json字符串不符合json格式2\r\n数据流名称为空\r\n正确json格式2示例：\r\n{\r\n\t\"temperature\":22.5,\r\n\t"
         "\"humidity\":\"95.2%\"\r\n}\n"},
        {{"save", "--type", "7", "--data", "1;2"},
         "float字符串格式错误!\n示例:1,0.5;100,-0.9;2,8\n本客户端中为方便输入，以英文逗号分割数据流名称和浮点数，"
         "以英文分号分割数据流.\n"},
        {{"save", "--type", "2", "--description", "[", "--data", "x"}, "描述字符串不符合json格式\n"},
        {{"save", "--type", "2", "--description", "{\"id\":1}", "--data", "x"}, "编码失败\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ProcessResult result = RunJrvbench(Encode(c.args));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "jrvbench: encode: " + c.err);
    }
}

TEST(EncodeCommandTest, AWrongCommandLineExitsTwo) {
    // Types 0 and 8 are the neighbours of the valid range 1 to 7. The other rows include no
    // message name, an unknown one, a save without its type, and two message names at once.
    const Args cases[] = {
        {},
        {"bogus"},
        {"save", "--data", "x"},
        {"save", "--type", "0"},
        {"save", "--type", "8"},
        {"save", "--type", "one"},
        {"ping", "--encoding", "latin1"},
        {"ping", "--no-such-option"},
        {"ping", "connect"},
    };
    for (const Args& args : cases) {
        const ProcessResult result = RunJrvbench(Encode(args));
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(nothing)" : args[0]);
        EXPECT_EQ(result.out, "");
        // Only the presence of a message is required here, so its wording may change without
        // breaking this test.
        EXPECT_NE(result.err, "");
    }
}

// --data names a file for push data and binary save data only; the other save
// types take it as their text.
TEST(EncodeCommandTest, DataIsAFileOnlyWhereTheFieldIsDataOrPath) {
    // mkdtemp writes the final name into this string's own buffer, so the string cannot be const
    // and is passed through data().
    std::string dir = (std::filesystem::temp_directory_path() / "jrv-encode-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The blank in the name checks that a path is taken whole and not split into words.
    const std::string path = dir + "/a b.bin";
    // The length is given explicitly because the first byte is zero and would end a C string.
    // These two bytes are also not valid UTF-8 text, so they can only come through as raw file
    // content.
    std::ofstream(path, std::ios::binary).write("\x00\xFF", 2);

    EXPECT_EQ(RunJrvbench(Encode({"push", "--data", path})).out, "0X30 0X04 0X00 0X00 0X00 0XFF \n");
    const ProcessResult binary = RunJrvbench(Encode({"save", "--type", "2", "--description", "{\"ds_id\":1}",
                                                     "--data", path}));
    EXPECT_EQ(binary.exitCode, 0);
    // The packet ends with the four-byte data length 2 and the file's two bytes, so the content
    // was encoded and not the path.
    EXPECT_TRUE(binary.out.ends_with("0X00 0X00 0X00 0X02 0X00 0XFF \n")) << binary.out;
    const ProcessResult text = RunJrvbench(Encode({"save", "--type", "5", "--data", path}));
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.ends_with("0X2E 0X62 0X69 0X6E \n")) << text.out;  // ".bin" of the path itself

    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jrv
