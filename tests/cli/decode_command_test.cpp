// Tests of `jrvbench decode`.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "run_process.h"

namespace jrv {
namespace {

using test::ProcessResult;
using test::RunJrvbench;
using Args = std::vector<std::string>;

const std::string PING_LISTING =
    "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n";

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

std::string StringMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : "<not a string>";
}

double NumberMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? item->valuedouble : -1;
}

TEST(DecodeCommandTest, PrintsTheListingOfTheHexWords) {
    for (const Args& args :
         {Args{"decode", "--crlf", "C0 00"}, Args{"decode", "--crlf", "0XC0", "0X00"}, Args{"decode", "--crlf", "c000"}}) {
        const ProcessResult result = RunJrvbench(args);
        EXPECT_EQ(result.exitCode, 0) << args[1];
        EXPECT_EQ(result.out, PING_LISTING);
        EXPECT_EQ(result.err, "");
    }
}

TEST(DecodeCommandTest, ReadsStandardInputWithoutWords) {
    const ProcessResult ping = RunJrvbench({"decode", "--crlf"}, "0XC0 \r\n0X00 \r\n");
    EXPECT_EQ(ping.exitCode, 0);
    EXPECT_EQ(ping.out, PING_LISTING);

    const ProcessResult cut = RunJrvbench({"decode", "--crlf"}, "C0");
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.out, "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 无 ] // 出错 - 缺失消息长度\r\n");
}

TEST(DecodeCommandTest, RejectsTextThatIsNoHexAndBadOptions) {
    const ProcessResult notHex = RunJrvbench({"decode", "GG"});
    EXPECT_EQ(notHex.exitCode, 2);
    EXPECT_EQ(notHex.out, "");
    EXPECT_NE(notHex.err.find("十六进制字符串不符合规则!"), std::string::npos);

    EXPECT_EQ(RunJrvbench({"decode", "C"}).exitCode, 2);  // an odd digit count
    EXPECT_EQ(RunJrvbench({"decode", "--encoding", "latin1", "C0 00"}).exitCode, 2);
    EXPECT_EQ(RunJrvbench({"decode", "--nonsense", "C0 00"}).exitCode, 2);
}

TEST(DecodeCommandTest, ExitStatusFollowsTheFaultOfTheChosenAnalysis) {
    struct Case {
        Args args;
        int exitCode;
    };
    const Case cases[] = {
        {{"decode", "D0 00"}, 0},              // a ping response is a sound packet
        {{"decode", "--device", "D0 00"}, 1},  // but no device sends one
        {{"decode", "--device", "C0 00"}, 0},
        {{"decode", "C0 00 00"}, 1},  // surplus byte
        {{"decode", ""}, 1},          // no bytes: the message type is missing
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunJrvbench(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << "\n" << result.out;
    }
}

TEST(DecodeCommandTest, ShowsStringsThroughTheChosenEncoding) {
    const ProcessResult gbk = RunJrvbench({"decode", "--crlf", "30 06 00 04 CE C2 B6 C8"});
    EXPECT_NE(gbk.out.find("// 设备ID - 温度\r\n"), std::string::npos) << gbk.out;
    const ProcessResult utf8 = RunJrvbench({"decode", "--crlf", "--encoding", "utf-8", "30 05 00 03 E6 B8 A9"});
    EXPECT_NE(utf8.out.find("// 设备ID - 温\r\n"), std::string::npos) << utf8.out;
}

TEST(DecodeCommandTest, DeviceJsonReportsTheResultCodeAndFields) {
    const ProcessResult wrongType = RunJrvbench({"decode", "--device", "--json", "20 02 00 00"});
    EXPECT_EQ(wrongType.exitCode, 1);
    const JsonTree wrong(cJSON_Parse(wrongType.out.c_str()));
    ASSERT_TRUE(wrong) << wrongType.out;
    EXPECT_EQ(NumberMember(wrong.get(), "result"), 4);
    EXPECT_EQ(NumberMember(wrong.get(), "messageType"), 0x20);
    EXPECT_EQ(StringMember(wrong.get(), "text"), "第 0 字节 [ 0X20 ] // 出错 - 错误消息类型\r\n");
    const cJSON* line = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(wrong.get(), "lines"), 0);
    EXPECT_EQ(StringMember(line, "error"), "错误消息类型");
    EXPECT_EQ(StringMember(line, "kind"), "wrong");

    // Save data with device ID 7 and message number 300.
    const ProcessResult save =
        RunJrvbench({"decode", "--device", "--json", "80 10 C0 00 01 37 01 2C 05 00 07 41 42 31 2C 32 3B 33"});
    EXPECT_EQ(save.exitCode, 0);
    const JsonTree saved(cJSON_Parse(save.out.c_str()));
    ASSERT_TRUE(saved) << save.out;
    EXPECT_EQ(NumberMember(saved.get(), "result"), 0);
    EXPECT_EQ(StringMember(saved.get(), "saveDeviceId"), "7");
    EXPECT_EQ(StringMember(saved.get(), "saveMessageNumber"), "300");
    EXPECT_EQ(StringMember(saved.get(), "connectDeviceId"), "");
}

TEST(DecodeCommandTest, JsonLinesGiveByteRangesValuesAndErrors) {
    const ProcessResult result = RunJrvbench({"decode", "--json", "30 02 00 00 7F 7E"});
    EXPECT_EQ(result.exitCode, 1);
    const JsonTree root(cJSON_Parse(result.out.c_str()));
    ASSERT_TRUE(root) << result.out;
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root.get(), "result"), nullptr);  // only with --device
    const cJSON* lines = cJSON_GetObjectItemCaseSensitive(root.get(), "lines");
    ASSERT_EQ(cJSON_GetArraySize(lines), 6);

    const cJSON* length = cJSON_GetArrayItem(lines, 2);  // 设备ID长度 at bytes 2 and 3
    EXPECT_EQ(NumberMember(length, "first"), 2);
    EXPECT_EQ(NumberMember(length, "last"), 3);
    EXPECT_EQ(StringMember(length, "label"), "设备ID长度");
    EXPECT_EQ(StringMember(length, "value"), "0");
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(length, "error")));

    const cJSON* empty = cJSON_GetArrayItem(lines, 3);  // the 无 form has no last byte
    EXPECT_EQ(NumberMember(empty, "first"), 4);
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(empty, "last")));

    const cJSON* leftover = cJSON_GetArrayItem(lines, 5);  // spans the surplus bytes
    EXPECT_EQ(StringMember(leftover, "kind"), "leftover");
    EXPECT_EQ(NumberMember(leftover, "first"), 4);
    EXPECT_EQ(NumberMember(leftover, "last"), 5);
    EXPECT_EQ(StringMember(leftover, "error"), "错误: 非完整JRV包，有剩余字节[0X7F 0X7E ]");
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(leftover, "value")));

    const ProcessResult plain = RunJrvbench({"decode", "--crlf", "30 02 00 00 7F 7E"});
    EXPECT_EQ(StringMember(root.get(), "text"), plain.out);
}

}  // namespace
}  // namespace jrv
