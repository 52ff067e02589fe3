// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Round trips of encoded messages through the analyser.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "payload/encode_message.h"
#include "run_process.h"

namespace jrv {
namespace {

// Encodes messages and feeds the result back to the analysers, expecting no fault and the same
// field values. Cases supplies the table of messages, and the small builder functions fill only
// the fields that a kind of message uses. The first test calls the library directly: EncodeMessage
// gives hex text, HexTextToBytes turns it into a packet, and both the full and the device-side
// analysis read that packet. The second sends one binary save message through the two subcommands.
// The fixture's file must exist before the table is built, because some rows hold its path.
constexpr uint8_t CONNECT = MSG_CONNECT, PUSH = MSG_PUSH_DATA, SAVE = MSG_SAVE_DATA, PING = MSG_PING;
constexpr uint8_t API_KEY = CONNECT_FLAGS_API_KEY, AUTH_INFO = CONNECT_FLAGS_AUTH_INFO;

// One row holds the input for EncodeMessage together with what the analysis must report.
struct RoundTrip {
    const char* name;
    uint8_t type, subtype;  // subtype: the connect flags or the data type
    EncodeFields fields;
    std::vector<std::string> shown;  // texts the listing must show as typed
    // These are compared with the device-side fields of the same names. An empty string means that
    // the message carries no such value, as in the row whose message number "abc" is expected to
    // come back empty.
    std::string saveDeviceId, saveMessageNumber, connectDeviceId;
};

// Both branches of each conditional are strings of the same object, so the result can be assigned
// to. With apiKey true the two texts go to the device ID and API key, otherwise to the project ID
// and auth info; the other pair stays empty.
EncodeFields Connect(std::string first, std::string second, bool apiKey) {
    EncodeFields fields;
    (apiKey ? fields.deviceId : fields.projectId) = std::move(first);
    (apiKey ? fields.apiKey : fields.authInfo) = std::move(second);
    return fields;
}

// The data field may hold either text or a path, so the same builder serves the text rows and the
// file rows.
EncodeFields Push(std::string target, std::string dataOrPath) {
    EncodeFields fields;
    fields.targetDeviceId = std::move(target);
    fields.dataOrPath = std::move(dataOrPath);
    return fields;
}

// The data goes to dataText and not to dataOrPath. The time is left empty by default, which the
// row for type 6 with the current time relies on.
EncodeFields Save(std::string target, std::string messageNumber, std::string dataText, std::string defaultTime = {}) {
    EncodeFields fields;
    fields.targetDeviceId = std::move(target);
    fields.messageNumber = std::move(messageNumber);
    fields.dataText = std::move(dataText);
    fields.defaultTime = std::move(defaultTime);
    return fields;
}

// Save type 2 is the only one in the table that has a description and takes its data from
// dataOrPath.
EncodeFields Binary(std::string target, std::string messageNumber, std::string description, std::string dataOrPath) {
    EncodeFields fields;
    fields.targetDeviceId = std::move(target);
    fields.messageNumber = std::move(messageNumber);
    fields.description = std::move(description);
    fields.dataOrPath = std::move(dataOrPath);
    return fields;
}

class EncodeRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "jrv-roundtrip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The Chinese file name checks that a path outside ASCII still reaches the file under both
        // wire encodings.
        file_ = (dir_ / "图像.bin").string();
        std::string bytes(5000, '\0');
        // The cast keeps the low eight bits. As 7 is odd, each run of 256 bytes contains every
        // value once, including zero, CR and LF.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        std::ofstream(file_, std::ios::binary) << bytes;
    }
    // The overload with an error code does not throw, so a failed removal cannot turn a finished
    // test into a failure.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // This is a member function because rows need file_, which is set in SetUp. A static table
    // would be filled before the path is known.
    std::vector<RoundTrip> Cases() const {
        const std::string form1 =
            "{\"datastreams\":[{\"id\":\"温度\",\"datapoints\":[{\"at\":\"2013-04-22 22:22:22\",\"value\":\"高\"}]},"
            "{\"id\":\"湿度\",\"datapoints\":[{\"value\":36.5}]}]}";
        // Where a listing changes the form of the input, the row gives the changed form:
        // 20160705123045 is shown as 2016-07-05 12:30:45, and 0.5 as 0.500000. Rows with empty
        // fields expect no texts and only check that the packet is sound. 65535 is the highest
        // message number.
        return {
            {"connect", CONNECT, API_KEY, Connect("设备一", "密钥誠", true), {"设备一", "密钥誠"}, "", "", "设备一"},
            {"connect, empty fields", CONNECT, API_KEY, Connect("", "", true), {}, "", "", ""},
            {"connect auth info", CONNECT, AUTH_INFO, Connect("项目", "认证信息", false), {"项目", "认证信息"}, "", "", ""},
            {"push data, text", PUSH, 0, Push("目的设备", "数据内容"), {"目的设备"}, "", "", ""},
            {"push data, file", PUSH, 0, Push("目的设备", file_), {"目的设备"}, "", "", ""},
            {"push data, empty", PUSH, 0, Push("", ""), {}, "", "", ""},
            {"type 1", SAVE, 1, Save("设备七", "300", form1), {"温度", "高", "湿度"}, "设备七", "300", ""},
            {"type 1, no options", SAVE, 1, Save("", "", form1), {"温度"}, "", "", ""},
            {"type 2, file", SAVE, 2, Binary("设备七", "65535", "{\"ds_id\":\"图像\"}", file_), {"图像"}, "设备七",
             "65535", ""},
            {"type 2, text", SAVE, 2, Binary("", "abc", "{\"DS_ID\":\"图\",\"说明\":[1,2]}", "二进制"), {"说明"}, "",
             "", ""},
            {"type 3", SAVE, 3, Save("设备", "1", "{\"温度\":22.5,\"湿度\":\"誠\"}"), {"温度", "湿度", "誠"}, "设备", "1",
             ""},
            {"type 4", SAVE, 4, Save("", "12", "{\"温度\":{\"2015-03-22 22:31:12\":\"高\"}}"), {"温度", "高"}, "", "12",
             ""},
            {"type 5", SAVE, 5, Save("设备", "", "ab温度,22;湿度,95"), {"温度,22;湿度,95"}, "设备", "", ""},
            {"type 6, given time", SAVE, 6, Save("", "9", "ab温度,22", "20160705123045"),
             {"2016-07-05 12:30:45", "温度,22"},
             "", "9", ""},
            {"type 6, current time", SAVE, 6, Save("设备", "0", "ab"), {}, "设备", "", ""},
            {"type 7", SAVE, 7, Save("设备", "7", "1,0.5;100,-0.9;2,8", "20160705123045"), {"0.500000", "8.000000"},
             "设备", "7", ""},
            {"type 7, no points", SAVE, 7, Save("", "", ""), {}, "", "", ""},
            {"ping", PING, 0, {}, {}, "", "", ""},
        };
    }

    std::filesystem::path dir_;
    std::string file_;
};

// Every message the encoder makes reads back whole: no fault in the full
// listing, result code 0 in the device-side analysis, and typed Chinese text
// shown as typed, under both wire encodings.
TEST_F(EncodeRoundTripTest, EveryEncodedMessageAnalysesWithoutFault) {
    for (WireEncoding encoding : {WireEncoding::GBK, WireEncoding::UTF8}) {
        for (const RoundTrip& c : Cases()) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(WireEncodingName(encoding)));
            const EncodeResult encoded = EncodeMessage(c.type, c.subtype, c.fields, encoding);
            // An empty message means that encoding succeeded. The test stops here otherwise, since
            // there would be no packet to analyse.
            ASSERT_EQ(encoded.message, "");
            std::vector<uint8_t> packet;
            ASSERT_TRUE(HexTextToBytes(encoded.hexText, packet));

            std::vector<ListingLine> lines;
            EXPECT_EQ(AnalysePacketLines(packet, lines, encoding), 0);
            std::string listing;
            AnalysePacket(packet, listing, encoding);
            // The return value speaks for the packet as a whole, while this looks at each line, so
            // a fault marked on a single line is caught too. The whole listing is printed to give
            // its context.
            for (const ListingLine& line : lines) EXPECT_FALSE(line.IsError()) << listing;
            for (const std::string& text : c.shown) EXPECT_NE(listing.find(text), std::string::npos) << text;

            std::string deviceListing;
            DeviceFields fields;
            EXPECT_EQ(AnalyseDevicePacket(packet, deviceListing, fields, encoding), RESULT_SUCCESS) << deviceListing;
            // For a message that a device may send, the device-side analysis must give the very
            // same listing as the full one, not merely succeed.
            EXPECT_EQ(deviceListing, listing);
            EXPECT_EQ(fields.messageType, packet[0]);
            EXPECT_EQ(fields.saveDeviceId, c.saveDeviceId);
            EXPECT_EQ(fields.saveMessageNumber, c.saveMessageNumber);
            EXPECT_EQ(fields.connectDeviceId, c.connectDeviceId);
        }
    }
}

// The same through the two subcommands: what `encode` prints, `decode --device` takes.
TEST_F(EncodeRoundTripTest, DecodeTakesWhatEncodePrints) {
    for (const char* encoding : {"gbk", "utf-8"}) {
        SCOPED_TRACE(encoding);
        const test::ProcessResult encoded = test::RunJrvbench(
            {"encode", "save", "--type", "2", "--target", "设备七", "--msg-no", "300", "--description",
             "{\"ds_id\":\"图像\"}", "--data", file_, "--encoding", encoding});
        // The decoder would be given an empty text after a failed encode, so the test stops here
        // and shows the encoder's own message.
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        const test::ProcessResult decoded =
            test::RunJrvbench({"decode", "--crlf", "--device", "--encoding", encoding}, encoded.out);
        EXPECT_EQ(decoded.exitCode, 0) << decoded.out << decoded.err;
        EXPECT_NE(decoded.out.find("// 设备ID - 设备七\r\n"), std::string::npos) << decoded.out;
        // 5000 is the size of the file, so its content was encoded and not its path. The line end
        // in the pattern makes the number match whole, so a longer one such as 50001 would not
        // pass.
        EXPECT_NE(decoded.out.find("// 数据长度 - 5000\r\n"), std::string::npos) << decoded.out;
    }
}

}  // namespace
}  // namespace jrv
