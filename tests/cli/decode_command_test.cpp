// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of `jrvbench decode`.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run_process.h"
#include "streams/mapped_input.h"

namespace jrv {
namespace {

using test::ProcessResult;
using test::RunJrvbench;
using Args = std::vector<std::string>;

// Runs the decode subcommand on hex text given as arguments, through a pipe or from a file, and
// checks the listing or the JSON it prints. JSON output is parsed into a JsonTree that owns the
// nodes, and the two member helpers read single values from it. Long listings are compared by
// digest, with packets built by SaveDataBytes and spelled out by HexOf. Throughout, exit code 0
// goes with a sound packet, 1 with readable hex that holds a faulty packet, and 2 with input or
// options that cannot be used.
const std::string PING_LISTING =
    "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n";

// Deleting the root frees the whole tree. The item pointers taken from it are borrowed, so they
// are valid only while the JsonTree lives.
struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// An absent member, a JSON null and a value of another type all give the marker text, so a wrong
// reply shows up as a failed comparison and not as a null pointer read. The value is copied and
// may outlive the tree.
std::string StringMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : "<not a string>";
}

// The numbers expected in these tests are zero or above, so -1 can stand for a member that is
// absent or not a number.
double NumberMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? item->valuedouble : -1;
}

// The three spellings are one word with a blank, two words with a 0X prefix, and lower-case digits
// without a gap. They mean the same two bytes and must give the same listing.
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

    // The single byte is valid hex but ends before the length, so the exit code is 1 and not 2,
    // and the listing gains a line for the absent byte at index 1.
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
    // The same bytes D0 00 pass the plain analysis and fail under --device. In C0 00 00 the length
    // 0 ends the packet after two bytes. An empty text is hex for zero bytes, so it counts as a
    // faulty packet and not as bad input.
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
    // The length 6 is the two bytes of the ID length plus four bytes of text, two characters of
    // two bytes each in GBK. No encoding is named, so this also pins GBK as the default. The UTF-8
    // packet has length 5, for one character of three bytes.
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
    // The analysis stops at the first byte, so the text has a single line although four bytes were
    // given.
    EXPECT_EQ(StringMember(wrong.get(), "text"), "第 0 字节 [ 0X20 ] // 出错 - 错误消息类型\r\n");
    const cJSON* line = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(wrong.get(), "lines"), 0);
    EXPECT_EQ(StringMember(line, "error"), "错误消息类型");
    EXPECT_EQ(StringMember(line, "kind"), "wrong");

    // Save data with device ID 7 and message number 300.
    const ProcessResult save =
        RunJrvbench({"decode", "--device", "--json", "80 10 C0 00 01 37 01 2C 05 00 07 41 42 31 2C 32 3B 33"});
    // The length 0x10 counts the 16 bytes after it. C0 announces both options: the ID of length 1
    // is 37, the character 7, and 01 2C is 1 * 256 + 44 = 300. Then come data type 5 and seven
    // bytes of data.
    EXPECT_EQ(save.exitCode, 0);
    const JsonTree saved(cJSON_Parse(save.out.c_str()));
    ASSERT_TRUE(saved) << save.out;
    EXPECT_EQ(NumberMember(saved.get(), "result"), 0);
    EXPECT_EQ(StringMember(saved.get(), "saveDeviceId"), "7");
    EXPECT_EQ(StringMember(saved.get(), "saveMessageNumber"), "300");
    // The connect field is present but empty, since a save message does not fill it.
    EXPECT_EQ(StringMember(saved.get(), "connectDeviceId"), "");
}

TEST(DecodeCommandTest, JsonLinesGiveByteRangesValuesAndErrors) {
    const ProcessResult result = RunJrvbench({"decode", "--json", "30 02 00 00 7F 7E"});
    EXPECT_EQ(result.exitCode, 1);
    const JsonTree root(cJSON_Parse(result.out.c_str()));
    ASSERT_TRUE(root) << result.out;
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(root.get(), "result"), nullptr);  // only with --device
    const cJSON* lines = cJSON_GetObjectItemCaseSensitive(root.get(), "lines");
    // The length 2 covers only the two bytes of the ID length, so bytes 4 and 5 are surplus. The
    // count is asserted because the lines below are picked by index.
    ASSERT_EQ(cJSON_GetArraySize(lines), 6);

    const cJSON* length = cJSON_GetArrayItem(lines, 2);  // 设备ID长度 at bytes 2 and 3
    EXPECT_EQ(NumberMember(length, "first"), 2);
    EXPECT_EQ(NumberMember(length, "last"), 3);
    EXPECT_EQ(StringMember(length, "label"), "设备ID长度");
    EXPECT_EQ(StringMember(length, "value"), "0");
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(length, "error")));

    // A field without bytes still has a place: it starts at 4, the same index at which the surplus
    // bytes begin.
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
    // The JSON run was not given --crlf, yet its text member must equal the --crlf listing, so
    // line ends inside the JSON are CR LF regardless of that option.
    EXPECT_EQ(StringMember(root.get(), "text"), plain.out);
}

// Standard input is bounded by the hex text of the client's largest packet,
// 16 MiB at six characters a byte; a file is refused by its size, unread (a
// sparse one here, so the test writes nothing).
TEST(DecodeCommandTest, RefusesInputBeyondTheTextOfTheLargestPacket) {
    const auto path = std::filesystem::temp_directory_path() / ("decode_bound_" + std::to_string(::getpid()));
    std::ofstream(path).put('\0');
    std::filesystem::resize_file(path, (size_t{96} << 20) + 1);
    const ProcessResult result = RunJrvbench({"decode"}, test::RunSetting{path.string(), {}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "jrvbench: decode: standard input holds more than 100663296 bytes\n");
    EXPECT_EQ(result.out, "");
    std::filesystem::remove(path);
}

// The read position of the process's standard input, from /proc; -1 once it is gone.
long long InputPosition(pid_t pid) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/0");
    std::string key;
    long long position = -1;
    info >> key >> position;
    return key == "pos:" ? position : -1;
}

// A file on standard input cut short while decode works on it: a clear
// refusal, never death by a vanished page. A packet's text followed by 90 MiB
// of blanks, which take the scan a while; cut once all is mapped.
TEST(DecodeCommandTest, AFileCutShortWhileItIsDecodedIsRefusedNotASignal) {
    const auto path = std::filesystem::temp_directory_path() / ("decode_shrink_" + std::to_string(::getpid()));
    {
        std::ofstream file(path, std::ios::binary);
        file << "C0 00";
        const std::string blanks(size_t{1} << 20, ' ');
        for (int i = 0; i < 90; ++i) file << blanks;
    }
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    const test::SpawnedProcess process = test::SpawnJrvbench({"decode", "--crlf"}, test::RunSetting{path.string(), {}});
    ASSERT_GT(process.pid, 0);
    for (long long at = 0; at >= 0 && at < size;) at = InputPosition(process.pid);
    std::filesystem::resize_file(path, 0);
    const ProcessResult result = test::FinishProcess(process);
    // Cut before the scan is through (almost always): refused; else the listing read.
    if (result.exitCode == 0) {
        EXPECT_EQ(result.out, PING_LISTING);
    } else {
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "jrvbench: decode: standard input shrank while it was read\n");
        EXPECT_EQ(result.out, "");
    }
    std::filesystem::remove(path);
}

// A file on standard input cut short once it is mapped: its vanished pages
// read as zeros, and the input says it is not whole. (In this process: a
// mapping's page gone is a signal to the whole test program otherwise.)
TEST(DecodeCommandTest, AMappedFileCutShortIsKnownCutShort) {
    const auto path = std::filesystem::temp_directory_path() / ("decode_short_" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary) << std::string(size_t{1} << 20, 'C');
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const int saved = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(file, STDIN_FILENO), STDIN_FILENO);
    {
        CMappedInput input;
        std::string error;
        ASSERT_TRUE(input.Read(size_t{2} << 20, error)) << error;
        EXPECT_TRUE(input.Whole(error));
        std::filesystem::resize_file(path, 4096);
        const std::string_view text = input.Text();
        ASSERT_EQ(text.size(), size_t{1} << 20);
        EXPECT_EQ(text[4095], 'C');
        EXPECT_EQ(text[4096], '\0');
        EXPECT_EQ(text.back(), '\0');
        EXPECT_FALSE(input.Whole(error));
        EXPECT_EQ(error, "standard input shrank while it was read");
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(file);
    std::filesystem::remove(path);
}

// FNV-1a 64 of the output: megabytes of listing compared without a copy of it in the source.
uint64_t Digest(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325;
    // The byte is mixed in before the multiplication, and the product wraps modulo 2 to the 64th,
    // as FNV-1a requires. Without the cast a char above 0x7F could be negative and would set the
    // upper bits of the hash.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return hash;
}

// Save data type 2 without device ID or message number: description, then data.
std::string SaveDataBytes(const std::string& description, const std::string& data) {
    // The bytes are the flags, the data type and a description length of two bytes, high byte
    // first. The high byte is fixed at 0, so the description may have at most 255 bytes.
    std::string body = {'\x00', '\x02', '\x00', static_cast<char>(description.size())};
    body += description;
    // The data length takes four bytes, highest first: 3 MiB is 0x00300000 and gives 00 30 00 00.
    for (const int shift : {24, 16, 8, 0}) body += static_cast<char>(data.size() >> shift & 0xFF);
    body += data;
    std::string packet = "\x80";
    // The packet length is written seven bits at a time, lowest first, with the top bit set while
    // more follow. For the 3 MiB case the body has 4 + 17 + 4 + 3145728 = 3145753 bytes, which
    // gives 99 80 C0 01. The test at the end of the loop ensures at least one byte, even for
    // length 0.
    for (size_t length = body.size();;) {
        const auto low = static_cast<char>(length & 0x7F);
        length >>= 7;
        packet += static_cast<char>(low | (length > 0 ? 0x80 : 0));
        if (length == 0) break;
    }
    return packet + body;
}

std::string HexOf(std::string_view bytes, bool shown) {
    std::string text;
    // The longer form needs five characters and the final zero, so it fits. The cast below
    // matters: a negative char would print as eight digits and be cut off.
    char group[8];
    for (const char c : bytes) {
        std::snprintf(group, sizeof group, shown ? "0X%02X " : "%02X", static_cast<unsigned char>(c));
        text += group;
    }
    return text;
}

// The listings of a 3 MiB packet and of one with CR, CR LF and a long surplus,
// byte for byte as the first decode printed them (the digests were taken from
// its output): from a pipe and from a file, in both text forms and line ends.
TEST(DecodeCommandTest, LongListingsStayByteForByte) {
    std::string numbers;  // "1\n2\n3\n..." as the benchmark's data
    for (int i = 1; numbers.size() < (size_t{3} << 20); ++i) numbers += std::to_string(i) + "\n";
    // The loop stops at or just past 3 MiB, perhaps inside a number, and this cut makes the size
    // exact.
    numbers.resize(size_t{3} << 20);
    std::string surplus;
    // 25600 is 100 * 256, so every byte value occurs in the surplus, each 100 times.
    for (int i = 0; i < 25600; ++i) surplus += static_cast<char>(i & 0xFF);
    struct Case {
        const char* name;
        std::string packet;
        int exitCode;
        uint64_t lf;
        uint64_t crlf;
    };
    // The surplus is appended after the length has been computed, so the header does not cover it
    // and the second case must end with exit code 1.
    const Case cases[] = {
        {"3 MiB", SaveDataBytes("{\"ds_id\":\"bench\"}", numbers), 0, 0x664f9d676db80464, 0xdad5e8edfe6bb914},
        {"CR LF and surplus", SaveDataBytes("{\"ds_id\":\"a\r\nb\rc\"}", numbers.substr(0, 40000)) + surplus, 1,
         0xcfebac23d4279d12, 0x326658dcbd2a624e},
    };
    const auto path = std::filesystem::temp_directory_path() / ("decode_long_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        for (const bool shown : {false, true}) {
            const std::string hex = HexOf(c.packet, shown);
            std::ofstream(path, std::ios::binary) << hex;
            for (const bool crlf : {false, true}) {
                Args args{"decode"};
                if (crlf) args.push_back("--crlf");
                const ProcessResult piped = RunJrvbench(args, hex);
                const ProcessResult filed = RunJrvbench(args, test::RunSetting{path.string(), {}});
                const std::string where = std::string(c.name) + (shown ? ", shown form" : ", bare digits") +
                                          (crlf ? ", CR LF" : ", LF");
                EXPECT_EQ(piped.exitCode, c.exitCode) << where;
                EXPECT_EQ(filed.exitCode, c.exitCode) << where;
                // One digest per line-end form serves both spellings and both sources, so neither
                // may influence the listing. On failure only two numbers are printed, not
                // megabytes of text.
                EXPECT_EQ(Digest(piped.out), crlf ? c.crlf : c.lf) << where << ", from a pipe";
                EXPECT_EQ(Digest(filed.out), crlf ? c.crlf : c.lf) << where << ", from a file";
            }
        }
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace jrv
