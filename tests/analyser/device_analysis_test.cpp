// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The device-side analysis: its result codes, the fields the server reads, and
// its listing, which is the full analysis's listing for every device message.
#include "analyser/device_analysis.h"

#include <gtest/gtest.h>

#include "analyser/packet_analyser.h"
#include "codec/message_catalogue.h"
#include "listing_cases.h"

namespace jrv {
namespace {

using test::Bytes;
using test::Cat;
using test::Hex;
using test::Text;

// A save data without options carrying a short JSON text.
Bytes SaveJson(uint8_t dataType, std::string_view json) {
    // The body takes 4 + n bytes: flags, data type and a two-byte text length, then the text. With
    // data type 3 and the text {} the packet is 80 06 00 03 00 02 7B 7D. Each length is cast to a
    // single byte, so a text above 251 bytes would wrap the first one.
    const auto n = static_cast<uint8_t>(json.size());
    return Cat({Bytes{MSG_SAVE_DATA, static_cast<uint8_t>(4 + n), 0x00, dataType, 0x00, n}, Text(json)});
}

// This text is 55 bytes long; SaveWithBoth below adds that to 9 bytes of other fields for a
// message length of 64.
constexpr std::string_view FORM1_VALID = R"({"datastreams":[{"id":"t","datapoints":[{"value":1}]}]})";
// Form 3 keys a value by stream and then by time, with a blank between date and time. Form3BadTime
// differs in having a T there, and expects 78.
constexpr std::string_view FORM3_VALID = R"({"t":{"2015-03-22 22:31:12":22.5}})";

// It ends without a blank, so a rest of "80" is joined on as "0180". The cases rely on the hex
// reader splitting such a run into pairs.
const char* const CONNECT_HEAD = "00 03 4A 52 56 01";  // protocol name and version
// Six bytes, shared by data types 6 and 7. Type6TimeInvalid changes just the fourth, from 08 to
// 18, to get a time of full length that is refused.
const char* const TIME = "10 01 05 08 03 09";

// One packet with the result code it must give. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores, or GoogleTest rejects it.
struct CodeCase {
    std::string name;
    Bytes packet;
    // The JSON form checks appear as plain numbers: 65 to 69 for form 1, 75 and 76 for form 2, and
    // 75, 77 and 78 for form 3. Forms 2 and 3 share 75 for a text that is not JSON.
    uint8_t code;
};

std::vector<CodeCase> CodeCases() {
    // The length byte 7F promises 127 bytes, more than these cases supply, so the packet breaks
    // off inside the field under test. With "40 01" the flags are present but just one of the two
    // keep-alive bytes, which must give the keep-alive code.
    const auto connect = [](const std::string& rest) { return Hex(std::string("10 7F ") + CONNECT_HEAD + rest); };
    // The same oversized length serves save data. In "00 02 00 05 7B" the description claims 5
    // bytes and has one, so its own code is expected and not the one for a wrong message length.
    const auto save = [](const std::string& body) { return Hex("80 7F " + body); };
    // Too small a declared length must fail like missing bytes. PushLengthBelowDeviceId declares 2
    // while its device ID field takes 4, which leaves no room for data, and Type5LengthBelow2
    // declares 1 where two bytes must precede the text. In PushDataShort, 7 declared less 4 for
    // the device ID leaves 3 bytes of data, of which one is there. Cases ending in Surplus add a
    // byte after a complete message, so they must pass each field check before the leftover code
    // is given.
    return {
        {"Empty", {}, RESULT_TYPE_MISSING},
        {"ConnectResponse", Hex("20 02 00 00"), RESULT_TYPE_WRONG},
        {"Close", Hex("40 01 00"), RESULT_TYPE_WRONG},
        {"SaveResponse", Hex("90 04 40 00 01 00"), RESULT_TYPE_WRONG},
        {"CommandRequest", Hex("A0 05 00 03 63 6D 64"), RESULT_TYPE_WRONG},
        {"PingResponse", Hex("D0 00"), RESULT_TYPE_WRONG},
        {"UnknownType", Hex("C1 00"), RESULT_TYPE_WRONG},
        {"LengthMissing", Hex("C0"), RESULT_LENGTH_OR_LEFTOVER},
        {"LengthTooLong", Hex("30 FF FF FF FF 01"), RESULT_LENGTH_OR_LEFTOVER},
        {"PingSurplus", Hex("C0 00 01"), RESULT_LENGTH_OR_LEFTOVER},
        {"Ping", Hex("C0 00"), RESULT_SUCCESS},

        {"NameLengthMissing", Hex("10 01 00"), CONNECT_RESULT_PROTOCOL_NAME},
        {"NameShort", Hex("10 07 00 05 4A 52"), CONNECT_RESULT_PROTOCOL_NAME},
        {"NameNotJrv", Hex("10 05 00 03 6A 72 76"), CONNECT_RESULT_PROTOCOL_NAME},
        {"VersionMissing", Hex("10 05 00 03 4A 52 56"), CONNECT_RESULT_VERSION},
        {"VersionNot1", Hex("10 06 00 03 4A 52 56 02"), CONNECT_RESULT_VERSION},
        {"FlagsMissing", connect(""), CONNECT_RESULT_FLAGS},
        {"FlagsWrong", connect("80"), CONNECT_RESULT_FLAGS},
        {"KeepAliveMissing", connect("40 01"), CONNECT_RESULT_KEEP_ALIVE},
        {"DeviceIdShort", connect("40 01 2C 00 04 31"), CONNECT_RESULT_DEVICE_ID},
        {"ApiKeyShort", connect("40 01 2C 00 04 31 32 33 34 00 04 6B"), CONNECT_RESULT_API_KEY},
        {"HighLowMissing", connect("C0 01 2C 00"), CONNECT_RESULT_DEVICE_ID},
        {"UserIdShort", connect("C0 01 2C 00 00 00 02 75"), CONNECT_RESULT_USER_ID},
        {"AuthInfoShort", connect("C0 01 2C 00 00 00 01 75 00"), CONNECT_RESULT_AUTH_INFO},
        {"ConnectApiKey", Hex("10 15 00 03 4A 52 56 01 40 01 2C 00 04 31 32 33 34 00 04 6B 65 79 31"), RESULT_SUCCESS},
        {"ConnectAuthInfo", Hex("10 11 00 03 4A 52 56 01 C0 01 2C 00 00 00 01 75 00 01 61"), RESULT_SUCCESS},
        {"ConnectSurplus", Hex("10 11 00 03 4A 52 56 01 C0 01 2C 00 00 00 01 75 00 01 61 00"),
         RESULT_LENGTH_OR_LEFTOVER},

        {"PushDeviceIdShort", Hex("30 03 00 05 41"), PUSH_RESULT_DEVICE_ID},
        {"PushDataShort", Hex("30 07 00 02 41 42 01"), PUSH_RESULT_DATA},
        {"PushLengthBelowDeviceId", Hex("30 02 00 02 41 42"), PUSH_RESULT_DATA},
        {"PushData", Hex("30 07 00 02 41 42 01 02 03"), RESULT_SUCCESS},
        {"PushSurplus", Hex("30 07 00 02 41 42 01 02 03 04"), RESULT_LENGTH_OR_LEFTOVER},

        {"SaveFlagsMissing", Hex("80 00"), SAVE_RESULT_FLAGS},
        {"SaveNumberMissing", Hex("80 03 40 00"), SAVE_RESULT_FLAGS},
        {"SaveDeviceIdShort", Hex("80 03 80 00 01"), SAVE_RESULT_DEVICE_ID},
        {"SaveTypeMissing", Hex("80 01 00"), SAVE_RESULT_DATA_TYPE},
        {"SaveType0", Hex("80 02 00 00"), SAVE_RESULT_DATA_TYPE},
        {"SaveType8", Hex("80 02 00 08"), SAVE_RESULT_DATA_TYPE},
        {"JsonLengthMissing", save("00 01 00"), SAVE_RESULT_JSON_TEXT},
        {"JsonTextShort", save("00 03 00 05 7B"), SAVE_RESULT_JSON_TEXT},
        {"Form1NotJson", SaveJson(1, "abc"), 65},
        {"Form1NoDatastreams", SaveJson(1, R"({"a":1})"), 66},
        {"Form1NoStreams", SaveJson(1, R"({"datastreams":[]})"), 67},
        {"Form1NoDatapoints", SaveJson(1, R"({"datastreams":[{"id":"t"}]})"), 68},
        {"Form1NoValue", SaveJson(1, R"({"datastreams":[{"id":"t","datapoints":[{}]}]})"), 69},
        {"Form1", SaveJson(1, FORM1_VALID), RESULT_SUCCESS},
        {"Form2NotJson", SaveJson(3, "abc"), 75},
        {"Form2Empty", SaveJson(3, "{}"), 76},
        {"Form2", SaveJson(3, R"({"t":1})"), RESULT_SUCCESS},
        {"Form3NotJson", SaveJson(4, "abc"), 75},
        {"Form3Empty", SaveJson(4, "{}"), 77},
        {"Form3StreamNotObject", SaveJson(4, R"({"t":1})"), 78},
        {"Form3BadTime", SaveJson(4, R"({"t":{"2015-03-22T22:31:12":1}})"), 78},
        {"Form3", SaveJson(4, FORM3_VALID), RESULT_SUCCESS},
        {"DescriptionShort", save("00 02 00 05 7B"), SAVE_RESULT_DESCRIPTION},
        {"DataLengthMissing", save("00 02 00 00 00 00"), SAVE_RESULT_DATA_LENGTH},
        {"BinaryDataShort", save("00 02 00 00 00 00 00 03 AA"), SAVE_RESULT_BINARY_DATA},
        {"Binary", Hex("80 0A 00 02 00 00 00 00 00 02 AA BB"), RESULT_SUCCESS},
        {"Type5LengthMissing", save("00 05 00"), SAVE_TYPE5_RESULTS.length},
        {"Type5LengthBelow2", save("00 05 00 01 41"), SAVE_TYPE5_RESULTS.custom},
        {"Type5CustomMissing", save("00 05 00 04 41"), SAVE_TYPE5_RESULTS.custom},
        {"Type5TextShort", save("00 05 00 05 41 42 31"), SAVE_TYPE5_RESULTS.text},
        {"Type5", Hex("80 07 00 05 00 03 41 42 31"), RESULT_SUCCESS},
        {"Type6TimeMissing", save("00 06"), SAVE_TYPE6_RESULT_TIME},
        {"Type6TimeInvalid", save("00 06 10 01 05 18 03 09"), SAVE_TYPE6_RESULT_TIME},
        {"Type6LengthMissing", save(std::string("00 06 ") + TIME), SAVE_TYPE6_RESULTS.length},
        {"Type6LengthBelow2", save(std::string("00 06 ") + TIME + " 00 00"), SAVE_TYPE6_RESULTS.custom},
        {"Type6CustomMissing", save(std::string("00 06 ") + TIME + " 00 03 41"), SAVE_TYPE6_RESULTS.custom},
        {"Type6TextShort", save(std::string("00 06 ") + TIME + " 00 04 41 42 31"), SAVE_TYPE6_RESULTS.text},
        {"Type6", Hex(std::string("80 0D 00 06 ") + TIME + " 00 03 41 42 31"), RESULT_SUCCESS},
        {"Type7TimeMissing", save("00 07 10 01"), SAVE_TYPE7_RESULT_TIME},
        {"Type7CountMissing", save(std::string("00 07 ") + TIME + " 00"), SAVE_TYPE7_RESULT_POINTS},
        {"Type7StreamMissing", save(std::string("00 07 ") + TIME + " 00 01 00"), SAVE_TYPE7_RESULT_POINTS},
        {"Type7ValueMissing", save(std::string("00 07 ") + TIME + " 00 01 00 01 00 00 C0"), SAVE_TYPE7_RESULT_POINTS},
        {"Type7", Hex(std::string("80 10 00 07 ") + TIME + " 00 01 00 01 00 00 C0 3F"), RESULT_SUCCESS},
        {"SaveSurplus", Hex("80 07 00 05 00 03 41 42 31 00"), RESULT_LENGTH_OR_LEFTOVER},

        {"CommandIdShort", Hex("B0 01 00"), COMMAND_RESULT_ID},
        {"CommandBodyLengthShort", Hex("B0 07 00 03 63 6D 64 00 00"), COMMAND_RESULT_BODY},
        {"CommandBodyShort", Hex("B0 0C 00 03 63 6D 64 00 00 00 03 68 69"), COMMAND_RESULT_BODY},
        {"CommandIdOnly", Hex("B0 05 00 03 63 6D 64"), RESULT_SUCCESS},
        {"CommandResponse", Hex("B0 0B 00 03 63 6D 64 00 00 00 02 68 69"), RESULT_SUCCESS},
        {"CommandSurplus", Hex("B0 0B 00 03 63 6D 64 00 00 00 02 68 69 00"), RESULT_LENGTH_OR_LEFTOVER},
    };
}

class ResultCodeTest : public testing::TestWithParam<CodeCase> {};

// Only the code is compared here; the fields have their own test below. The listing is printed
// with a failure because its last line shows where the analysis stopped.
TEST_P(ResultCodeTest, NamesTheFailingStep) {
    std::string listing;
    DeviceFields fields;
    EXPECT_EQ(AnalyseDevicePacket(GetParam().packet, listing, fields), GetParam().code) << listing;
}

INSTANTIATE_TEST_SUITE_P(Steps, ResultCodeTest, testing::ValuesIn(CodeCases()),
                         [](const auto& info) { return info.param.name; });

// Decides by the first byte alone, so a cut packet is still kept. Unknown types and those the
// server sends are left out, since the device-side analysis refuses them with RESULT_TYPE_WRONG
// and need not list them like the full one.
bool SentByDevice(const Bytes& packet) {
    if (packet.empty()) return true;  // both analyses list the missing type alike
    const MessageTypeInfo* info = FindMessageType(packet[0]);
    return info != nullptr && info->sentByDevice;
}

// Every packet of the tables, and every prefix of each (cut packets exercise
// every missing-field path, and no read may leave the packet).
std::vector<Bytes> DevicePackets() {
    std::vector<Bytes> packets;
    const auto add = [&](const Bytes& packet) {
        if (!SentByDevice(packet)) return;
        // A packet of k bytes gives k + 1 entries: C0 00 adds the empty packet, C0 and C0 00. Each
        // prefix is copied into a vector of its own and not viewed inside the longer packet, so
        // the bytes cut off do not lie behind it where a read too far would find them.
        for (size_t n = 0; n <= packet.size(); ++n) packets.emplace_back(packet.begin(), packet.begin() + n);
    };
    for (const auto& example : test::ListingExamples()) add(example.packet);
    for (const auto& c : CodeCases()) add(c.packet);
    return packets;
}

TEST(DeviceAnalysisTest, ListsEveryDevicePacketAsTheFullAnalysisDoes) {
    const std::vector<Bytes> packets = DevicePackets();
    // Without this floor, a filter that dropped too much would leave the loop below little or
    // nothing to compare, and the test would still pass.
    ASSERT_GT(packets.size(), 500u);
    for (const Bytes& packet : packets) {
        std::string full, device;
        DeviceFields fields;
        AnalysePacket(packet, full);
        const uint8_t code = AnalyseDevicePacket(packet, device, fields);
        // A differing listing ends the test at once, as the same cause would likely repeat over
        // hundreds of prefixes.
        ASSERT_EQ(device, full);
        std::vector<ListingLine> lines;
        // Both analyses must also agree on whether there is a fault: RESULT_SUCCESS on the device
        // side goes with 0 from AnalysePacketLines, and another code with a nonzero result.
        EXPECT_EQ(code == RESULT_SUCCESS, AnalysePacketLines(packet, lines) == 0) << full;
    }
}

TEST(DeviceAnalysisTest, KeepsTheFieldsTheServerAnswersFrom) {
    struct Case {
        std::string name;
        Bytes packet;
        uint8_t code;
        DeviceFields fields;
    };
    // Fields read before a fault are kept: ApiKeyCutShort still gives the device ID "1234", and a
    // refused type is still reported as 0x20. Numbers come out as decimal text, so the bytes 01 2C
    // in SaveWithBoth become "300", and its device ID, 00 01 37, comes before them as "7".
    // GbkDeviceId passes no encoding, so it also pins the default: CE C2 B6 C8 must arrive as
    // decoded text. SecondMethod has an empty device ID, and its user ID must not take that place.
    const Case cases[] = {
        {"ConnectResponse", Hex("20 02 00 00"), RESULT_TYPE_WRONG, {0x20, "", "", ""}},
        {"Empty", {}, RESULT_TYPE_MISSING, {0, "", "", ""}},
        {"ApiKeyCutShort", Hex("10 7F 00 03 4A 52 56 01 40 01 2C 00 04 31 32 33 34 00 04 6B"),
         CONNECT_RESULT_API_KEY, {MSG_CONNECT, "1234", "", ""}},
        {"GbkDeviceId", Hex("10 13 00 03 4A 52 56 01 40 01 2C 00 04 CE C2 B6 C8 00 00"), RESULT_SUCCESS,
         {MSG_CONNECT, "温度", "", ""}},
        {"SecondMethod", Hex("10 11 00 03 4A 52 56 01 C0 01 2C 00 00 00 01 75 00 01 61"), RESULT_SUCCESS,
         {MSG_CONNECT, "", "", ""}},
        {"SaveWithBoth",
         Cat({Bytes{MSG_SAVE_DATA, static_cast<uint8_t>(9 + FORM1_VALID.size())}, Hex("C0 00 01 37 01 2C 01"), Bytes{0x00, static_cast<uint8_t>(FORM1_VALID.size())},
              Text(FORM1_VALID)}),
         RESULT_SUCCESS, {MSG_SAVE_DATA, "", "300", "7"}},
        {"SaveNumberThenTypeMissing", Hex("80 03 40 00 07"), SAVE_RESULT_DATA_TYPE, {MSG_SAVE_DATA, "", "7", ""}},
        {"PingSurplus", Hex("C0 00 01"), RESULT_LENGTH_OR_LEFTOVER, {MSG_PING, "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string listing;
        DeviceFields fields{0x99, "old", "1", "old"};  // replaced, never merged
        EXPECT_EQ(AnalyseDevicePacket(c.packet, listing, fields), c.code) << listing;
        EXPECT_EQ(fields.messageType, c.fields.messageType);
        EXPECT_EQ(fields.connectDeviceId, c.fields.connectDeviceId);
        EXPECT_EQ(fields.saveMessageNumber, c.fields.saveMessageNumber);
        EXPECT_EQ(fields.saveDeviceId, c.fields.saveDeviceId);
    }
}

TEST(DeviceAnalysisTest, LinesMatchTheListing) {
    // The declared 3 bytes are all here: flags 40 and the message number 00 07. The data type is
    // missing because the message ends, not because the packet was cut.
    const Bytes packet = Hex("80 03 40 00 07");
    std::vector<ListingLine> lines;
    DeviceFields fields;
    EXPECT_EQ(AnalyseDevicePacketLines(packet, lines, fields), SAVE_RESULT_DATA_TYPE);
    std::string rendered, listing;
    RenderListing(packet, lines, rendered);
    AnalyseDevicePacket(packet, listing, fields);
    EXPECT_EQ(rendered, listing);
    // The analysis stops at the first fault, so the missing data type has to be the last line.
    EXPECT_EQ(lines.back().kind, LineKind::MISSING);
    EXPECT_EQ(lines.back().label, "数据类型格式");
}

}  // namespace
}  // namespace jrv
