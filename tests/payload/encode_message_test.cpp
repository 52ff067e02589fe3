// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of EncodeMessage.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/frame.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "payload/encode_message.h"

namespace jrv {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks how a type, a subtype and the panel's typed fields become one packet in hex text, or else
// a refusal with message and caption. Small builders make the fields and expected bytes, and
// PacketOf turns a successful result back into bytes, so tests compare whole packets or offsets
// into them. Tables cover the layouts and the order of the checks, followed by text encoding and
// length limits. The last group uses real files, because the data box holds either a path or the
// data itself.
constexpr uint8_t CONNECT = MSG_CONNECT, PUSH = MSG_PUSH_DATA, SAVE = MSG_SAVE_DATA, PING = MSG_PING;
// The two connect methods, and none.
constexpr uint8_t API_KEY = CONNECT_FLAGS_API_KEY, AUTH_INFO = CONNECT_FLAGS_AUTH_INFO, NONE = 0;
constexpr uint8_t TYPE1 = 1, TYPE2 = 2, TYPE3 = 3, TYPE4 = 4, TYPE5 = 5, TYPE6 = 6, TYPE7 = 7;

Bytes B(std::string_view raw) { return {raw.begin(), raw.end()}; }
// A literal with its zero bytes.
template <size_t N>
Bytes B(const char (&raw)[N]) {
    // N counts the closing zero, so N - 1 drops it but keeps zeros inside: the literal for 30 02
    // 00 00 gives four bytes. Read through a plain pointer, it would end at the first zero, after
    // two.
    return B(std::string_view(raw, N - 1));
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Serves packets whose front part varies in length. An input shorter than n comes back whole, so a
// failed encode shows as a mismatch instead of an iterator before the start.
Bytes Tail(const Bytes& bytes, size_t n) { return n > bytes.size() ? bytes : Bytes(bytes.end() - n, bytes.end()); }

// The packet of a result that must be one: a hex text that reads back and
// frames as exactly one whole packet.
Bytes PacketOf(const EncodeResult& result) {
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.caption, "");
    Bytes bytes;
    EXPECT_TRUE(HexTextToBytes(result.hexText, bytes)) << result.hexText;
    EXPECT_EQ(CheckFrame(bytes), static_cast<int>(bytes.size()));
    return bytes;
}

// An empty message number leaves the number and its flag out of the packet, and an empty default
// time stands for the current local time.
EncodeFields Save(std::string dataText, std::string messageNumber = {}, std::string defaultTime = {}) {
    EncodeFields fields;
    fields.dataText = std::move(dataText);
    fields.messageNumber = std::move(messageNumber);
    fields.defaultTime = std::move(defaultTime);
    return fields;
}

EncodeFields Binary(std::string description, std::string dataOrPath, std::string messageNumber = {}) {
    EncodeFields fields;
    fields.description = std::move(description);
    fields.dataOrPath = std::move(dataOrPath);
    fields.messageNumber = std::move(messageNumber);
    return fields;
}

EncodeFields WithTarget(EncodeFields fields, std::string target) {
    fields.targetDeviceId = std::move(target);
    return fields;
}

// Six bytes that open a connect body: the length 3 in two bytes, the letters JRV and a byte 1.
// With the flags, two more bytes and two empty fields of two bytes each, the remaining length is 6
// + 1 + 2 + 4 = 13, or 0x0D.
const Bytes CONNECT_HEAD = B("\x00\x03JRV\x01");
const std::string FORM1_EXAMPLE_JSON =
    "{\r\n\t\"datastreams\":\t[{\r\n\t\t\"id\":\t\"temperature\",\r\n\t\t\"datapoints\" : [{\r\n\t\t\t\"at\":\t"
    "\"2013-04-22 22:22:22\",\r\n\t\t\t\"value\" : 36.500000\r\n\t\t\t\t}]\r\n\t\t\t}]\r\n}";
// Must not name a file in the folder where the tests run, or the push case would send that file's
// content.
const std::string NOT_A_PATH = "no such file here";

TEST(EncodeMessageTest, PingIsTheTwoByteTextEachByteFollowedByABlank) {
    const EncodeResult result = EncodeMessage(PING, NONE, {});
    EXPECT_EQ(result.hexText, "0XC0 0X00 ");
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.caption, "");
}

// The message number is read from leading blanks and digits, so " 12x" counts as 12, while letters
// and 0 both leave the number out.
TEST(EncodeMessageTest, BuildsThePacketOfEachChoice) {
    EncodeFields connect;
    connect.deviceId = "1234";
    EncodeFields sevenBytes;
    sevenBytes.targetDeviceId = "7";
    // The text is 17 bytes and the target field 3, giving 20, or 0x14. Push data carries no length
    // of its own and runs to the packet's end.
    sevenBytes.dataOrPath = NOT_A_PATH;
    struct Case {
        const char* name;
        uint8_t type, subtype;
        EncodeFields fields;
        Bytes expected;
    };
    // After type and remaining length, save packets hold flags, target ID, message number and data
    // type. Flag 0x80 announces the ID and 0x40 the number, so both give 0xC0. For ID 7, number
    // 258 and text ab;cd the remaining length is 1 + 3 + 2 + 1 + 7 = 14, or 0x0E, and 258 goes out
    // as 01 02. Times take six binary bytes, with 2016 as 0x10. Floats go low byte first, so 0.5
    // is 00 00 00 3F.
    const Case cases[] = {
        {"connect, all fields empty", CONNECT, API_KEY, {},
         B("\x10\x0D") + CONNECT_HEAD + B("\x40\x01\x2C\x00\x00\x00\x00")},
        {"connect, device ID only", CONNECT, API_KEY, connect,
         B("\x10\x11") + CONNECT_HEAD + B("\x40\x01\x2C\x00\x04" "1234\x00\x00")},
        {"connect auth info, all empty", CONNECT, AUTH_INFO, {},
         B("\x10\x0F") + CONNECT_HEAD + B("\xC0\x01\x2C\x00\x00\x00\x00\x00\x00")},
        {"push data, all empty", PUSH, NONE, {}, B("\x30\x02\x00\x00")},
        {"push data, missing path goes as text", PUSH, NONE, sevenBytes,
         B("\x30\x14\x00\x01" "7") + B(NOT_A_PATH)},
        {"type 5 with device ID and message number", SAVE, TYPE5, WithTarget(Save("ab;cd", "258"), "7"),
         B("\x80\x0E\xC0\x00\x01" "7\x01\x02\x05\x00\x05" "ab;cd")},
        {"letters as message number mean none", SAVE, TYPE5, Save("x", "abc"), B("\x80\x05\x00\x05\x00\x01x")},
        {"message number 0 means none", SAVE, TYPE5, Save("x", "0"), B("\x80\x05\x00\x05\x00\x01x")},
        {"message number 65535", SAVE, TYPE5, Save("x", "65535"), B("\x80\x07\x40\xFF\xFF\x05\x00\x01x")},
        {"message number with blanks and a tail", SAVE, TYPE5, Save("x", " 12x"),
         B("\x80\x07\x40\x00\x0C\x05\x00\x01x")},
        {"type 6 with a default time", SAVE, TYPE6, Save("a", "", "20160705123045"),
         B("\x80\x0B\x00\x06\x10\x07\x05\x0C\x1E\x2D\x00\x01" "a")},
        {"type 7, one point", SAVE, TYPE7, Save("1,0.5", "", "20160705123045"),
         B("\x80\x10\x00\x07\x10\x07\x05\x0C\x1E\x2D\x00\x01\x00\x01\x00\x00\x00\x3F")},
        {"type 7, no points", SAVE, TYPE7, Save("", "", "20160705123045"),
         B("\x80\x0A\x00\x07\x10\x07\x05\x0C\x1E\x2D\x00\x00")},
        {"compact JSON goes out as the formatted print", SAVE, TYPE3, Save("{\"a\":1}", "1"),
         B("\x80\x11\x40\x00\x01\x03\x00\x0B{\n\t\"a\":\t1\n}")},
        {"binary description formatted, text data, letters as number", SAVE, TYPE2,
         Binary("{\"ds_id\":\"t\"}", "xyz", "abc"),
         B("\x80\x1C\x00\x02\x00\x11{\n\t\"ds_id\":\t\"t\"\n}\x00\x00\x00\x03xyz")},
        {"binary with device ID and message number", SAVE, TYPE2,
         WithTarget(Binary("{\"DS_ID\":1}", "", "65535"), "d"),
         B("\x80\x1C\xC0\x00\x01" "d\xFF\xFF\x02\x00\x0F{\n\t\"DS_ID\":\t1\n}\x00\x00\x00\x00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PacketOf(EncodeMessage(c.type, c.subtype, c.fields)), c.expected);
    }
}

TEST(EncodeMessageTest, NoSubtypeChosenGivesNeitherPacketNorMessage) {
    const std::pair<uint8_t, uint8_t> noSubtype[] = {{CONNECT, NONE}, {CONNECT, 0x41}, {SAVE, NONE}, {SAVE, 8}};
    for (auto [type, subtype] : noSubtype) {
        // Under save type 3 this number would be refused with a message; getting none shows that
        // the missing subtype is settled before the fields are judged.
        const EncodeResult result = EncodeMessage(type, subtype, Save("{", "70000"));
        EXPECT_EQ(result.hexText, "");
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.caption, "");
    }
}

TEST(EncodeMessageTest, RefusesWithTheExactMessageInTheOrderOfTheChecks) {
    const std::string floatMessage =
        "float字符串格式错误!\n示例:1,0.5;100,-0.9;2,8\n本客户端中为方便输入，以英文逗号分割数据流名称和浮点数，"
        "以英文分号分割数据流.";
    const std::string form1Message =
        "json字符串不符合json格式1\r\n缺失了“datastreams”关键字,或者此字段不是数组"
        "\r\n正确json格式1示例：\r\n" + FORM1_EXAMPLE_JSON;
    // Data types and JSON forms are numbered apart: type 1 takes form 1, type 3 form 2 and type 4
    // form 3, with type 2 being the binary one.
    const std::string form2Message =
        "json字符串不符合json格式2\r\n数据流名称为空"
        "\r\n正确json格式2示例：\r\n{\r\n\t\"temperature\":22.5,\r\n\t\"humidity\":\"95.2%\"\r\n}";
    const std::string form3Message =
        "json字符串不符合json格式3\r\n数据流名称为空"
        "\r\n正确json格式3示例：\r\n{\"temperature\":{\"2015-03-22 22:31:12\":22.5}}";
    struct Case {
        const char* name;
        uint8_t type, subtype;
        EncodeFields fields;
        std::string message;
    };
    // Rows with "before" in their name carry two faults and expect the message of the earlier
    // check. The message number comes first, then the default time, then the data: number 65536
    // with time x reports the number, and time 1 with text junk reports the time. A number too
    // long for 64 bits is refused like 65536, not wrapped into range.
    const Case cases[] = {
        {"no message type", 0, NONE, {}, "非法消息类型"},
        {"a message type the debugger does not build", MSG_CLOSE, NONE, {}, "非法消息类型"},
        {"message number 65536", SAVE, TYPE1, Save(FORM1_EXAMPLE_JSON, "65536"), "消息编码值格式错误，其范围0-65535"},
        {"message number -1", SAVE, TYPE5, Save("x", "-1"), "消息编码值格式错误，其范围0-65535"},
        {"message number past 64 bits", SAVE, TYPE7, Save("1,2", "99999999999999999999999"),
         "消息编码值格式错误，其范围0-65535"},
        {"message number before the default time", SAVE, TYPE6, Save("x", "65536", "x"),
         "消息编码值格式错误，其范围0-65535"},
        {"message number before the description", SAVE, TYPE2, Binary("{", "", "-5"),
         "消息编码值格式错误，其范围0-65535"},
        {"message number before the JSON", SAVE, TYPE3, Save("{", "70000"), "消息编码值格式错误，其范围0-65535"},
        {"default time of 13 digits", SAVE, TYPE6, Save("x", "", "2016070512304"), "默认时间格式错误"},
        {"default time with a letter", SAVE, TYPE7, Save("1,2", "", "2016070512304a"), "默认时间格式错误"},
        {"default time of full-width digits", SAVE, TYPE6, Save("x", "", "２０１６０７０５１２３０４５"),
         "默认时间格式错误"},
        {"default time before the float text", SAVE, TYPE7, Save("junk", "", "1"), "默认时间格式错误"},
        {"float text off the grammar", SAVE, TYPE7, Save("1 ,0.5"), floatMessage},
        {"float text of blanks", SAVE, TYPE7, Save("   "), floatMessage},
        {"data text not JSON, type 1", SAVE, TYPE1, Save("{\"a\":"), "json字符串不符合json格式"},
        {"data text empty, type 3", SAVE, TYPE3, Save(""), "json字符串不符合json格式"},
        {"data text not JSON, type 4", SAVE, TYPE4, Save("datastreams"), "json字符串不符合json格式"},
        {"form 1 without datastreams", SAVE, TYPE1, Save("{\"a\":1}"), form1Message},
        {"form 2, the empty object", SAVE, TYPE3, Save("{}"), form2Message},
        {"form 1 example under type 4", SAVE, TYPE4, Save(FORM1_EXAMPLE_JSON), form3Message},
        {"description not JSON", SAVE, TYPE2, Binary("ds_id", NOT_A_PATH), "描述字符串不符合json格式"},
        {"description without ds_id", SAVE, TYPE2, Binary("{\"id\":1}", NOT_A_PATH), "编码失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodeResult result = EncodeMessage(c.type, c.subtype, c.fields);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.caption, "提示");
        EXPECT_EQ(result.hexText, "");
    }
}

TEST(EncodeMessageTest, TheFormOneExampleEncodesUnderTypesOneAndThree) {
    for (uint8_t subtype : {TYPE1, TYPE3}) {
        const Bytes packet = PacketOf(EncodeMessage(SAVE, subtype, Save(FORM1_EXAMPLE_JSON)));
        // The remaining length is above 127 here, so it needs a second byte and the flags move
        // from index 2 to 3.
        ASSERT_GT(packet.size(), 5u);
        EXPECT_EQ(packet[3], 0x00);  // after a two-byte remaining length: flags, then the data type
        EXPECT_EQ(packet[4], subtype == TYPE1 ? 1 : 3);
    }
}

TEST(EncodeMessageTest, AnEmptyDefaultTimeIsTheCurrentLocalTime) {
    // Year and month are compared but not the smaller parts, which may move on between the two
    // clock reads.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Bytes packet = PacketOf(EncodeMessage(SAVE, TYPE6, Save("x")));
    ASSERT_GE(packet.size(), 10u);
    // The time starts at index 4, after type, a one-byte length, flags and data type. tm_year
    // counts from 1900 and the packet from 2000, hence the 100: for 2026 both sides are 26. The
    // month goes out from 1, while tm_mon starts at 0.
    EXPECT_EQ(packet[4], static_cast<uint8_t>(local.tm_year - 100));
    EXPECT_EQ(packet[5], local.tm_mon + 1);
}

// The wire form of typed text decides every length; JSON is read as UTF-8 and
// converted only after printing, so a GBK trail byte 0x5C in "誠" never reaches cJSON.
TEST(EncodeMessageTest, TypedTextGoesOutInTheWireEncoding) {
    for (WireEncoding encoding : {WireEncoding::GBK, WireEncoding::UTF8}) {
        SCOPED_TRACE(WireEncodingName(encoding));
        const auto wire = [encoding](std::string_view text) { return B(ToWireText(text, encoding)); };
        const auto field = [&](std::string_view text) {
            const Bytes bytes = wire(text);
            return Bytes{0, static_cast<uint8_t>(bytes.size())} + bytes;
        };
        EncodeFields connect;
        connect.deviceId = "设备一";
        connect.apiKey = "密钥";
        const Bytes connectPacket = PacketOf(EncodeMessage(CONNECT, API_KEY, connect, encoding));
        // Eleven bytes come first: type, length, the six of CONNECT_HEAD, flags and two more. 设备一
        // takes 6 bytes in GBK and 9 in UTF-8, and its length prefix must follow suit.
        EXPECT_EQ(Bytes(connectPacket.begin() + 11, connectPacket.end()), field("设备一") + field("密钥"));

        const Bytes json = PacketOf(EncodeMessage(SAVE, TYPE3, WithTarget(Save("{\"温度\":\"誠\"}"), "号"), encoding));
        EXPECT_EQ(Bytes(json.begin() + 3, json.end()),
                  field("号") + Bytes{3} + field("{\n\t\"温度\":\t\"誠\"\n}"));

        const Bytes text = PacketOf(EncodeMessage(SAVE, TYPE5, Save("温度;誠"), encoding));
        // Without a target ID the data type sits right after the flags, so the text field starts
        // at index 4.
        EXPECT_EQ(Bytes(text.begin() + 4, text.end()), field("温度;誠"));

        const Bytes binary =
            PacketOf(EncodeMessage(SAVE, TYPE2, Binary("{\"ds_id\":\"温度\"}", "数据"), encoding));
        const Bytes data = wire("数据");
        const Bytes dataField = Bytes{0, 0, 0, static_cast<uint8_t>(data.size())} + data;
        // Compared from the end: the data and its four-byte length close the packet, whatever size
        // the description takes in either encoding.
        EXPECT_EQ(Tail(binary, dataField.size()), dataField);
    }
}

// A character the C library's GB18030 has no form for is refused naming the
// panel's field, never sent as '?'; UTF-8 holds it.
TEST(EncodeMessageTest, RefusesACharacterTheWireEncodingCannotHold) {
    struct Case {
        uint8_t type, subtype;
        EncodeFields fields;
        std::string message;
    };
    EncodeFields connect;
    connect.deviceId = "d";
    connect.apiKey = "k\uE78D";
    EncodeFields push;
    push.targetDeviceId = "t";
    push.dataOrPath = "\uE816";
    const Case cases[] = {
        {CONNECT, API_KEY, connect, "Api-Key中的字符 U+E78D 无法用 GBK 编码"},
        {PUSH, NONE, push, "数据/路径中的字符 U+E816 无法用 GBK 编码"},
        {SAVE, TYPE5, WithTarget(Save("a;b"), "\uE864"), "目的设备ID中的字符 U+E864 无法用 GBK 编码"},
        {SAVE, TYPE3, Save("{\"\uE855\":1}"), "数据中的字符 U+E855 无法用 GBK 编码"},
        {SAVE, TYPE2, Binary("{\"ds_id\":\"\uE83B\"}", "x"), "描述中的字符 U+E83B 无法用 GBK 编码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const EncodeResult refused = EncodeMessage(c.type, c.subtype, c.fields, WireEncoding::GBK);
        EXPECT_EQ(refused.hexText, "");
        EXPECT_EQ(refused.message, c.message);
        EXPECT_EQ(refused.caption, PROMPT_CAPTION);
        // UTF-8 takes the same fields, so the encoding alone caused the refusal.
        EXPECT_NE(EncodeMessage(c.type, c.subtype, c.fields, WireEncoding::UTF8).hexText, "");
    }
    // A field the chosen message does not use is not read.
    EncodeFields unused = Save("a;b");
    unused.deviceId = "\uE78D";
    EXPECT_NE(EncodeMessage(SAVE, TYPE5, unused, WireEncoding::GBK).hexText, "");
}

// A string field holds at most 65535 wire bytes; a longer text would give a
// packet whose length prefix disagrees with its content.
TEST(EncodeMessageTest, RefusesTextsTooLongForTheirStringField) {
    // 65535 is the largest value a two-byte length can hold; for 65536 the prefix would wrap round
    // to 0.
    const std::string longest(65535, 'a');
    const std::string tooLong(65536, 'a');
    EXPECT_NE(EncodeMessage(SAVE, TYPE5, Save(longest)).hexText, "");
    EXPECT_EQ(EncodeMessage(SAVE, TYPE5, Save(tooLong)).message, "编码失败");
    EXPECT_EQ(EncodeMessage(SAVE, TYPE6, Save(tooLong)).message, "编码失败");
    EncodeFields connect;
    connect.apiKey = tooLong;
    EXPECT_EQ(EncodeMessage(CONNECT, API_KEY, connect).message, "编码失败");
    EncodeFields auth;
    auth.projectId = tooLong;
    EXPECT_EQ(EncodeMessage(CONNECT, AUTH_INFO, auth).message, "编码失败");
    EXPECT_EQ(EncodeMessage(PUSH, NONE, WithTarget({}, tooLong)).message, "编码失败");
    EXPECT_EQ(EncodeMessage(SAVE, TYPE7, WithTarget(Save("1,2"), tooLong)).message, "编码失败");
    EXPECT_EQ(EncodeMessage(SAVE, TYPE2, WithTarget(Binary("{\"ds_id\":1}", ""), tooLong)).message, "编码失败");
    // The printed JSON counts, not the text as typed: 65534 bytes typed, 65538 printed.
    const std::string wide = "{\"a\":\"" + std::string(65526, 'b') + "\"}";
    // Printing adds a line feed and a tab after the opening brace, a tab after the colon and a
    // line feed before the closing brace, and these four bytes cross the limit.
    EXPECT_EQ(EncodeMessage(SAVE, TYPE3, Save(wide)).message, "编码失败");

    // 30000 Chinese characters: 60000 bytes in GBK, 90000 in UTF-8.
    std::string chinese;
    for (int i = 0; i < 30000; ++i) chinese += "数";
    // The limit counts converted bytes, so one text can pass in GBK and fail in UTF-8.
    EXPECT_NE(EncodeMessage(SAVE, TYPE5, Save(chinese), WireEncoding::GBK).hexText, "");
    EXPECT_EQ(EncodeMessage(SAVE, TYPE5, Save(chinese), WireEncoding::UTF8).message, "编码失败");
}

// Gives each test a folder of its own, removed with its content afterwards, and helpers that
// return a path ready for the data box.
class DataOrPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jrv-encode-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
        // dir_ is set once it has succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const Bytes& content) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                    static_cast<std::streamsize>(content.size()));
        return path;
    }
    // A file of `size` zero bytes that takes no room on disk.
    std::string Sparse(const std::string& name, off_t size) {
        const std::string path = Write(name, {});
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    }
    std::filesystem::path dir_;
};

// Bytes that text handling could spoil: zeros at both ends, a line feed, 0xFF and 0x5C.
const Bytes FILE_BYTES = {0x00, 0x01, 0xFF, '\n', 0x5C, 0x00};

TEST_F(DataOrPathTest, AReadableFileIsItsWholeContent) {
    // The name has Chinese characters and a blank, which shows that the path is opened as typed
    // and not in the GBK form used on the wire.
    const std::string path = Write("数据 file.bin", FILE_BYTES);
    EncodeFields push;
    push.dataOrPath = path;
    EXPECT_EQ(PacketOf(EncodeMessage(PUSH, NONE, push)), B("\x30\x08\x00\x00") + FILE_BYTES);

    const Bytes binary = PacketOf(EncodeMessage(SAVE, TYPE2, Binary("{\"ds_id\":1}", path)));
    EXPECT_EQ(Tail(binary, 10), B("\x00\x00\x00\x06") + FILE_BYTES);
}

TEST_F(DataOrPathTest, WhatIsNoReadableRegularFileIsTakenAsText) {
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it must not wait for a writer
    const std::string missing = (dir_ / "缺失").string();
    for (const std::string& text : {dir_.string(), fifo, missing, std::string("/dev/null")}) {
        SCOPED_TRACE(text);
        EncodeFields push;
        push.dataOrPath = text;
        const Bytes packet = PacketOf(EncodeMessage(PUSH, NONE, push));
        const Bytes wire = B(ToWireText(text, WireEncoding::GBK));
        // Round brackets make two zero bytes, the empty target ID; braces would make one byte of
        // value 2.
        EXPECT_EQ(Tail(packet, wire.size() + 2), Bytes(2) + wire);
    }
}

TEST_F(DataOrPathTest, AFileWithoutReadPermissionIsTakenAsText) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = Write("locked", FILE_BYTES);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EncodeFields push;
    push.dataOrPath = path;
    const Bytes packet = PacketOf(EncodeMessage(PUSH, NONE, push));
    EXPECT_EQ(Tail(packet, path.size() + 2), Bytes(2) + B(path));
}

TEST_F(DataOrPathTest, BinaryDataUpToThreeMebibytes) {
    const Bytes packet = PacketOf(EncodeMessage(SAVE, TYPE2, Binary("{\"ds_id\":1}", Sparse("full", 3145728))));
    // The terms are the type, a four-byte remaining length, flags with data type, the description
    // of 15 bytes with its two-byte length, the four-byte data length and the data. What follows
    // the length is 3145751 bytes, more than the 2097151 that three length bytes can express.
    EXPECT_EQ(packet.size(), 1 + 4 + 2 + 17 + 4 + 3145728u);
    EXPECT_EQ(EncodeMessage(SAVE, TYPE2, Binary("{\"ds_id\":1}", Sparse("over", 3145729))).message, "编码失败");
}

// The remaining length of a packet tops out at 268435455 bytes.
TEST_F(DataOrPathTest, PushDataTooLongForAnyPacketIsRefused) {
    EncodeFields push;
    // The empty target ID takes 2 of those bytes, so 268435453 bytes of data would still fit and
    // this file is one byte larger.
    push.dataOrPath = Sparse("huge", 268435455 - 2 + 1);
    EXPECT_EQ(EncodeMessage(PUSH, NONE, push).message, "编码失败");
}

}  // namespace
}  // namespace jrv
