// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// JSON texts of save data with Chinese stream names, in either wire encoding:
// the text is decoded before it is validated and shown.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "codec/device_builders.h"
#include "codec/message_catalogue.h"
#include "payload/json_forms.h"

namespace jrv {
namespace {

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

std::string Printed(const cJSON* document) {
    char* text = cJSON_Print(document);
    std::string printed = text;
    cJSON_free(text);
    return printed;
}

// "運" is 0xDF 0x5C in GBK: a trail byte equal to a backslash, which breaks the
// text for a JSON parser that is handed the GBK bytes themselves.
struct JsonCase {
    uint8_t dataType;
    const char* json;
};
constexpr JsonCase CASES[] = {
    {SAVE_JSON_FORM1, R"({"datastreams":[{"id":"温度運","datapoints":[{"at":"2013-04-22 22:22:22","value":36.5}]}]})"},
    {SAVE_JSON_FORM2, R"({"温度":22.5,"湿度運":"95.2%"})"},
    {SAVE_JSON_FORM3, R"({"温度運":{"2015-03-22 22:31:12":22.5}})"},
};

class ChineseJsonTest : public testing::TestWithParam<WireEncoding> {};

TEST_P(ChineseJsonTest, IsValidatedAndShownAsText) {
    const WireEncoding encoding = GetParam();
    for (const JsonCase& c : CASES) {
        SCOPED_TRACE(c.json);
        const JsonTree document(cJSON_Parse(c.json));
        ASSERT_TRUE(document);
        const std::string deviceId = ToWireText("设备甲", encoding);
        const PacketPtr packet = PacketSaveJson(deviceId, document.get(), c.dataType, 9, encoding);
        ASSERT_TRUE(packet);
        const std::span<const uint8_t> bytes = PacketBytes(*packet);

        std::string listing;
        DeviceFields fields;
        EXPECT_EQ(AnalyseDevicePacket(bytes, listing, fields, encoding), RESULT_SUCCESS) << listing;
        EXPECT_EQ(fields.saveDeviceId, "设备甲");
        EXPECT_EQ(fields.saveMessageNumber, "9");

        // The whole printed document, its line breaks included, ends the listing.
        const std::string printed = Printed(document.get());
        EXPECT_TRUE(listing.ends_with(" // json数据 - " + printed + "\r\n")) << listing;

        std::string full;
        AnalysePacket(bytes, full, encoding);
        EXPECT_EQ(full, listing);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, ChineseJsonTest, testing::Values(WireEncoding::GBK, WireEncoding::UTF8),
                         [](const auto& info) { return info.param == WireEncoding::GBK ? "Gbk" : "Utf8"; });

TEST(ChineseJsonTest, GbkBytesAreNotValidatedAsTheyStand) {
    // Guards the test above: its GBK text really is one that only passes once decoded.
    const std::string wire = ToWireText(CASES[1].json, WireEncoding::GBK);
    ASSERT_NE(wire.find("\xDF\x5C"), std::string::npos);
    std::string detail;
    EXPECT_NE(ValidateJsonForm2(wire, detail), 0);
}

TEST(ChineseJsonTest, GbkPacketReadAsUtf8IsRejected) {
    // Undecodable bytes become U+FFFD, and the backslash left behind breaks the text.
    const JsonTree document(cJSON_Parse(CASES[1].json));
    const PacketPtr packet = PacketSaveJson(std::nullopt, document.get(), SAVE_JSON_FORM2, 0, WireEncoding::GBK);
    std::string listing;
    AnalysePacket(PacketBytes(*packet), listing, WireEncoding::UTF8);
    EXPECT_TRUE(listing.ends_with("] // 出错 - 错误json格式2--json字符串不符合json格式2\r\n")) << listing;
}

}  // namespace
}  // namespace jrv
