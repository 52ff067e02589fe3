// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "codec/device_builders.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "test_bytes.h"

namespace jrv {
namespace {

using test::Bytes;
using test::ToBytes;

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

Json Parse(const char* text) { return Json(cJSON_Parse(text)); }

// A builder that returns no packet gives empty Bytes here, so the failure shows up as a mismatch
// instead of a null dereference.
Bytes Of(const PacketPtr& packet) { return packet ? ToBytes(*packet) : Bytes{}; }

// The two heads differ only in the eighth byte... 0x40 against 0xC0, which tells the two connect
// forms apart. Each is 9 bytes long, which the remaining lengths below include.
const Bytes CONNECT_HEAD_API_KEY{0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40, 0x01, 0x2C};
const Bytes CONNECT_HEAD_AUTH_INFO{0x00, 0x03, 'J', 'R', 'V', 0x01, 0xC0, 0x01, 0x2C};

TEST(DeviceBuildersTest, BuildTheFixedLayouts) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // The second byte counts all that follows it. With "1234" and "abcd" that is 9 for the head, 2
    // + 4 for the ID and 2 + 4 for the key: 21, or 0x15. The second method has an empty string,
    // 0x00 0x00, before "p1". In push data only the name carries a length; the data simply runs to
    // the end of the packet, so "AB" and three bytes make 2 + 2 + 3 = 7.
    const Case cases[] = {
        {"ping", Of(PacketPing()), {0xC0, 0x00}},
        {"connect, device ID and empty key", Of(PacketConnectApiKey("1234", "")),
         Bytes{0x10, 0x11} + CONNECT_HEAD_API_KEY + Bytes{0x00, 0x04, '1', '2', '3', '4', 0x00, 0x00}},
        {"connect, device ID and key", Of(PacketConnectApiKey("1234", "abcd")),
         Bytes{0x10, 0x15} + CONNECT_HEAD_API_KEY + Bytes{0x00, 0x04} + "1234" + Bytes{0x00, 0x04} + "abcd"},
        {"connect, empty second method", Of(PacketConnectAuthInfo("", "")),
         Bytes{0x10, 0x0F} + CONNECT_HEAD_AUTH_INFO + Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"connect, second method", Of(PacketConnectAuthInfo("p1", "auth")),
         Bytes{0x10, 0x15} + CONNECT_HEAD_AUTH_INFO + Bytes{0x00, 0x00, 0x00, 0x02} + "p1" + Bytes{0x00, 0x04} +
             "auth"},
        {"push data, nothing", Of(PacketPushData("", {})), {0x30, 0x02, 0x00, 0x00}},
        {"push data", Of(PacketPushData("AB", Bytes{0x01, 0x02, 0x03})),
         {0x30, 0x07, 0x00, 0x02, 'A', 'B', 0x01, 0x02, 0x03}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(DeviceBuildersTest, SaveJsonWritesFlagsOptionsAndTheFormattedPrint) {
    const Json document = Parse(R"({"temperature":22.5})");
    // This is cJSON's formatted print, with a tab after the colon, and not the compact form. It is
    // 24 bytes long, so the remaining length is 4 + 24 = 28 and fits in one byte.
    const std::string printed = "{\n\t\"temperature\":\t22.5\n}";

    // No first argument and a last argument of 0 leave both optional fields out, so the flag byte
    // is 0x00. The 4 extra bytes are the flags, the type 3 and the two-byte length of the text.
    const Bytes plain = Of(PacketSaveJson(std::nullopt, document.get(), 3, 0));
    const Bytes expected = Bytes{0x80, static_cast<uint8_t>(4 + printed.size()), 0x00, 0x03, 0x00,
                                 static_cast<uint8_t>(printed.size())} + printed;
    EXPECT_EQ(plain, expected);

    const Bytes withOptions = Of(PacketSaveJson(std::string_view("7"), document.get(), 1, 0x0102));
    // Both options present set the flag byte to 0xC0. The string "7" takes 3 bytes with its
    // length, the number 0x0102 takes 2, and the type follows them.
    const Bytes head{0x80, static_cast<uint8_t>(4 + 3 + 2 + printed.size()), 0xC0, 0x00, 0x01, '7', 0x01, 0x02, 0x01};
    ASSERT_GE(withOptions.size(), head.size());
    EXPECT_EQ(Bytes(withOptions.begin(), withOptions.begin() + head.size()), head);
}

TEST(DeviceBuildersTest, SaveJsonConvertsChineseNamesToTheWireEncoding) {
    const Json document = Parse(R"({"温度":1})");
    const Bytes gbk = Of(PacketSaveJson(std::nullopt, document.get(), 3, 0, WireEncoding::GBK));
    const Bytes utf8 = Of(PacketSaveJson(std::nullopt, document.get(), 3, 0, WireEncoding::UTF8));
    // Skips the 6 bytes before the text: packet type, remaining length, flags, data type and the
    // two-byte text length. This holds only while the remaining length fits in one byte, that is,
    // up to 127.
    const std::string gbkText(gbk.begin() + 6, gbk.end());
    const std::string utf8Text(utf8.begin() + 6, utf8.end());
    // Each of the two characters takes two bytes in GBK, where UTF-8 takes three.
    EXPECT_EQ(gbkText, "{\n\t\"\xCE\xC2\xB6\xC8\":\t1\n}");
    EXPECT_EQ(utf8Text, "{\n\t\"温度\":\t1\n}");
}

TEST(DeviceBuildersTest, BodyOf128BytesGetsATwoByteRemainingLength) {
    // The print adds 10 characters around the name, giving 130, and the 4 bytes before it make a
    // body of 134. That is written 0x86 0x01: 6 with the continuation bit, then 1 × 128.
    const std::string name(120, 'n');
    const Json document = Json(cJSON_CreateObject());
    cJSON_AddNumberToObject(document.get(), name.c_str(), 1);
    const Bytes packet = Of(PacketSaveJson(std::nullopt, document.get(), 3, 0));
    ASSERT_GE(packet.size(), 3u);
    EXPECT_EQ(packet[1] & 0x80, 0x80);
    EXPECT_EQ(packet[2] & 0x80, 0x00);
    EXPECT_EQ(static_cast<size_t>((packet[1] & 0x7F) | packet[2] << 7), packet.size() - 3);
}

TEST(DeviceBuildersTest, SaveBinaryLimitsAndTheDsIdMember) {
    const Json description = Parse(R"({"ds_id":"pic"})");
    const Json capitalised = Parse(R"({"DS_ID":"pic"})");
    const Json withoutId = Parse(R"({"name":"pic"})");
    // A text length is a two-byte field with a limit of 65535, so 70000 cannot be expressed. The
    // member itself is present, which leaves the size as the reason for the refusal.
    const std::string longName(70000, 'x');
    const Json tooLong = Json(cJSON_CreateObject());
    cJSON_AddStringToObject(tooLong.get(), "ds_id", longName.c_str());

    const Bytes largest(MAX_BINARY_DATA, 0x5A);
    const Bytes oneTooMany(MAX_BINARY_DATA + 1, 0x5A);
    EXPECT_TRUE(PacketSaveBinary(std::nullopt, description.get(), largest, 0));
    // The member name is found whatever its case.
    EXPECT_TRUE(PacketSaveBinary(std::nullopt, capitalised.get(), Bytes{1}, 0));
    EXPECT_FALSE(PacketSaveBinary(std::nullopt, description.get(), oneTooMany, 0));
    EXPECT_FALSE(PacketSaveBinary(std::nullopt, withoutId.get(), Bytes{1}, 0));
    EXPECT_FALSE(PacketSaveBinary(std::nullopt, tooLong.get(), Bytes{1}, 0));
}

TEST(DeviceBuildersTest, SaveBinaryOfThreeMebibytesIsWhole) {
    const Json description = Parse(R"({"ds_id":"pic"})");
    const std::string printed = "{\n\t\"ds_id\":\t\"pic\"\n}";
    Bytes data(MAX_BINARY_DATA);
    // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so data
    // shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const PacketPtr packet = PacketSaveBinary(std::string_view("d"), description.get(), data, 9);
    ASSERT_TRUE(packet);
    // In order: flags, "d" with its length, the number 9, data type, description length,
    // description, data length, data. The total is above 2097151, the most that three length bytes
    // can hold, so four are needed and the body starts at offset 5.
    const uint32_t remaining = 1 + 3 + 2 + 1 + 2 + static_cast<uint32_t>(printed.size()) + 4 + MAX_BINARY_DATA;
    const Bytes bytes = ToBytes(*packet);
    ASSERT_EQ(bytes.size(), 1 + 4 + remaining);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(uint32_t(bytes[1] & 0x7F) | uint32_t(bytes[2] & 0x7F) << 7 | uint32_t(bytes[3] & 0x7F) << 14 |
                  uint32_t(bytes[4]) << 21,
              remaining);
    const Bytes head = Bytes{0xC0, 0x00, 0x01, 'd', 0x00, 0x09, 0x02, 0x00, static_cast<uint8_t>(printed.size())} +
                       printed + Bytes{0x00, 0x30, 0x00, 0x00};
    EXPECT_EQ(Bytes(bytes.begin() + 5, bytes.begin() + 5 + head.size()), head);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.end() - data.size()));
}

// The time goes out as given, each value modulo 256; only readers check ranges.
TEST(DeviceBuildersTest, SaveTextAndFloatFormsWriteTheirFieldsAsGiven) {
    const FloatPoint half[] = {{1, 0.5f}};
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    const Case cases[] = {
        {"type 5, both options", Of(PacketSaveText("7", 258, "ab;c")),
         {0x80, 0x0D, 0xC0, 0x00, 0x01, '7', 0x01, 0x02, 0x05, 0x00, 0x04, 'a', 'b', ';', 'c'}},
        {"type 6, one custom byte, year 2300", Of(PacketSaveTextWithTime(std::nullopt, 0, {2300, 13, 1, 0, 0, 0}, "a")),
         {0x80, 0x0B, 0x00, 0x06, 0x2C, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 'a'}},
        {"type 7, one point", Of(PacketSaveFloats(std::nullopt, 0, {2016, 7, 5, 12, 30, 45}, half)),
         {0x80, 0x10, 0x00, 0x07, 0x10, 0x07, 0x05, 0x0C, 0x1E, 0x2D, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3F}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(ServerBuildersTest, BuildTheFixedLayouts) {
    Bytes id(36, 'c');
    Bytes body3{1, 2, 3};
    Bytes body200(200, 9);
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // The command with 3 bytes counts 2 + 36 for the ID, 4 for the body length and 3 for the body:
    // 45, or 0x2D. With an empty body the four-byte length goes too, leaving 38, or 0x26. With 200
    // bytes the sum is 242, which no longer fits in seven bits and becomes 0xF2 0x01.
    const Case cases[] = {
        {"connect response 0", Of(PacketConnectResponse(0)), {0x20, 0x02, 0x00, 0x00}},
        {"connect response 9", Of(PacketConnectResponse(9)), {0x20, 0x02, 0x00, 0x09}},
        {"close 0", Of(PacketClose(0)), {0x40, 0x01, 0x00}},
        {"ping response", Of(PacketPingResponse()), {0xD0, 0x00}},
        {"acknowledge 258", Of(PacketSaveDataResponse(258)), {0x90, 0x04, 0x40, 0x01, 0x02, 0x00}},
        {"command with body", Of(PacketCommandRequest(std::string(36, 'c'), body3)),
         Bytes{0xA0, 0x2D, 0x00, 0x24} + id + Bytes{0x00, 0x00, 0x00, 0x03, 1, 2, 3}},
        {"command without body", Of(PacketCommandRequest(std::string(36, 'c'), {})),
         Bytes{0xA0, 0x26, 0x00, 0x24} + id},
        {"command of 200 bytes", Of(PacketCommandRequest(std::string(36, 'c'), body200)),
         Bytes{0xA0, 0xF2, 0x01, 0x00, 0x24} + id + Bytes{0x00, 0x00, 0x00, 0xC8} + body200},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace jrv
