// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The encode action with choices and field texts drawn from the input. Layout:
// byte 0 picks the message type (none, the four encoded, one never encoded),
// byte 1 the subtype (none, the two connect methods, data types 1..8),
// byte 2 the wire encoding (low bit), then the ten fields of EncodeFields in
// declaration order, separated by 0x1F. A data-or-path field that is the name
// of one of a few fixture files (see FixtureFiles) names that file in the
// fixture folder, so it is read; a field that names anything else on this
// machine is left out.
//
// Properties: never both a packet and a message; neither exactly when no
// subtype is chosen; a packet is one whole frame that both analyses read
// without a fault (result code 0), but for the two faults the encode action
// lets through by design (a delimited text under two bytes, a default time out
// of range), which must then give their own codes. A push data or binary save
// data whose field names a fixture file carries that file's bytes, and one
// above the binary data limit is refused (after the other fields' refusals).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "codec/frame.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "fuzz_check.h"
#include "listing_properties.h"
#include "record_properties.h"
#include "payload/encode_message.h"
#include "payload/leading_integer.h"

namespace {

constexpr char SEPARATOR = '\x1F';

constexpr std::array<uint8_t, 6> MESSAGE_TYPES = {0, jrv::MSG_CONNECT, jrv::MSG_PUSH_DATA, jrv::MSG_SAVE_DATA,
                                                  jrv::MSG_PING, jrv::MSG_CLOSE};
constexpr std::array<uint8_t, 11> SUBTYPES = {0, jrv::CONNECT_FLAGS_API_KEY, jrv::CONNECT_FLAGS_AUTH_INFO, 1, 2, 3, 4,
                                              5, 6, 7, 8};

std::array<std::string*, 10> FieldsInOrder(jrv::EncodeFields& f) {
    return {&f.deviceId,       &f.apiKey,     &f.projectId,     &f.authInfo,    &f.targetDeviceId,
            &f.dataOrPath,     &f.messageNumber, &f.dataText,   &f.description, &f.defaultTime};
}

bool NamesSomething(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

// One-letter names, so the fuzzer finds them: text, binary, empty, one byte
// over the binary data limit, and a folder (which is no file, so its name is data).
struct FixtureFile {
    const char* name;
    std::string content;
};
const std::vector<FixtureFile>& FixtureFiles() {
    static const std::vector<FixtureFile> files = [] {
        std::string binary;
        for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
        return std::vector<FixtureFile>{{"a", "1,22.5;2,45"},
                                        {"b", binary},
                                        {"e", ""},
                                        {"L", std::string(jrv::MAX_BINARY_DATA + 1, 'x')}};
    }();
    return files;
}

const FixtureFile* FixtureNamed(const std::string& path) {
    for (const FixtureFile& file : FixtureFiles()) {
        if (path == file.name) return &file;
    }
    return nullptr;
}

std::string& FixtureFolder() {
    static std::string folder;
    return folder;
}

// The shown form of a typed text after its trip over the wire.
std::string Shown(std::string_view typed, jrv::WireEncoding encoding) {
    return jrv::FromWireText(jrv::ToWireText(typed, encoding), encoding);
}

// The default time the builder writes is out of the reader's ranges.
bool TimeOutOfRange(std::string_view digits) {
    if (digits.empty()) return false;  // the current time
    const auto number = [&](size_t at, size_t width) { return std::stoi(std::string(digits.substr(at, width))); };
    const auto yearByte = static_cast<uint8_t>(number(0, 4) - 2000);
    const int month = number(4, 2), day = number(6, 2), hour = number(8, 2), minute = number(10, 2),
              second = number(12, 2);
    return yearByte == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
           second > 59;
}

// The device-side code the packet of a save-data choice must give.
uint8_t ExpectedSaveCode(uint8_t dataType, const jrv::EncodeFields& fields, jrv::WireEncoding encoding) {
    if (dataType == jrv::SAVE_DELIMITED || dataType == jrv::SAVE_DELIMITED_TIME ||
        dataType == jrv::SAVE_FLOAT_TIME) {
        if (dataType != jrv::SAVE_DELIMITED && TimeOutOfRange(fields.defaultTime))
            return dataType == jrv::SAVE_DELIMITED_TIME ? jrv::SAVE_TYPE6_RESULT_TIME : jrv::SAVE_TYPE7_RESULT_TIME;
        if (dataType != jrv::SAVE_FLOAT_TIME && jrv::ToWireText(fields.dataText, encoding).size() < 2)
            return dataType == jrv::SAVE_DELIMITED ? jrv::SAVE_TYPE5_RESULTS.custom : jrv::SAVE_TYPE6_RESULTS.custom;
    }
    return jrv::RESULT_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/encode_message_fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    FixtureFolder() = folder;
    for (const FixtureFile& file : FixtureFiles())
        std::ofstream(FixtureFolder() + "/" + file.name, std::ios::binary) << file.content;
    std::filesystem::create_directory(FixtureFolder() + "/d");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t messageType = MESSAGE_TYPES[data[0] % MESSAGE_TYPES.size()];
    const uint8_t subtype = SUBTYPES[data[1] % SUBTYPES.size()];
    const auto encoding = (data[2] & 1) ? jrv::WireEncoding::UTF8 : jrv::WireEncoding::GBK;
    jrv::EncodeFields fields;
    {
        const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
        size_t at = 0;
        for (std::string* field : FieldsInOrder(fields)) {
            if (at > rest.size()) break;
            const size_t end = std::min(rest.find(SEPARATOR, at), rest.size());
            *field = std::string(rest.substr(at, end - at));
            at = end + 1;
        }
    }
    const std::string typedPath = fields.dataOrPath;
    if (FixtureNamed(typedPath) != nullptr || typedPath == "d") {
        fields.dataOrPath = FixtureFolder() + "/" + typedPath;
    } else if (NamesSomething(typedPath)) {
        return 0;
    }

    const jrv::EncodeResult result = jrv::EncodeMessage(messageType, subtype, fields, encoding);
    FUZZ_CHECK(result.hexText.empty() || result.message.empty());
    FUZZ_CHECK(result.caption == (result.message.empty() ? "" : jrv::PROMPT_CAPTION));
    const bool connectMethod = subtype == jrv::CONNECT_FLAGS_API_KEY || subtype == jrv::CONNECT_FLAGS_AUTH_INFO;
    const bool noSubtype = (messageType == jrv::MSG_CONNECT && !connectMethod) ||
                           (messageType == jrv::MSG_SAVE_DATA && (subtype < 1 || subtype > 7));
    FUZZ_CHECK(noSubtype == (result.hexText.empty() && result.message.empty()));
    if (messageType == 0 || messageType == jrv::MSG_CLOSE) FUZZ_CHECK(result.message == jrv::TEXT_BAD_MESSAGE_TYPE);
    // The fields whose data-or-path text is read as a file.
    const bool readsFile =
        messageType == jrv::MSG_PUSH_DATA || (messageType == jrv::MSG_SAVE_DATA && subtype == jrv::SAVE_BINARY);
    const FixtureFile* file = readsFile ? FixtureNamed(typedPath) : nullptr;
    // Binary save data holds at most MAX_BINARY_DATA bytes (push data far more).
    // The other fields are checked first: a refusal of theirs (a bad message
    // number or description, a long target ID) is the one given, as it is
    // with a small file; only without one is it the builder's.
    if (file != nullptr && file->content.size() > jrv::MAX_BINARY_DATA && messageType == jrv::MSG_SAVE_DATA) {
        jrv::EncodeFields small = fields;
        small.dataOrPath = FixtureFolder() + "/a";
        const jrv::EncodeResult withSmall = jrv::EncodeMessage(messageType, subtype, small, encoding);
        FUZZ_CHECK(result.hexText.empty());
        const std::string expected = withSmall.message.empty() ? std::string(jrv::TEXT_ENCODE_FAILED) : withSmall.message;
        FUZZ_CHECK(result.message == expected);
    }
    if (result.hexText.empty()) return 0;

    std::vector<uint8_t> packet;
    FUZZ_CHECK(jrv::HexTextToBytes(result.hexText, packet));
    FUZZ_CHECK(jrv::BytesToHexText(packet) == result.hexText);
    FUZZ_CHECK(jrv::CheckFrame(packet) == static_cast<int>(packet.size()));
    // The data of both messages ends the packet: the file's bytes, exactly.
    if (file != nullptr) {
        FUZZ_CHECK(packet.size() >= file->content.size());
        FUZZ_CHECK(std::equal(file->content.begin(), file->content.end(),
                              packet.end() - static_cast<std::ptrdiff_t>(file->content.size()),
                              [](char c, uint8_t byte) { return static_cast<uint8_t>(c) == byte; }));
    }

    const uint8_t dataType = messageType == jrv::MSG_SAVE_DATA ? subtype : 0;
    const uint8_t expected = dataType != 0 ? ExpectedSaveCode(dataType, fields, encoding) : jrv::RESULT_SUCCESS;

    std::vector<jrv::ListingLine> full, device;
    jrv::DeviceFields read;
    const int fullResult = jrv::AnalysePacketLines(packet, full, encoding);
    const uint8_t code = jrv::AnalyseDevicePacketLines(packet, device, read, encoding);
    jrv::fuzz::CheckLineStructure(packet, full, fullResult == 0);
    FUZZ_CHECK(jrv::fuzz::LinesEqual(full, device));
    if (code != expected) {
        std::string listing;
        jrv::RenderListing(packet, device, listing);
        std::fprintf(stderr, "code %d, expected %d\n%s", code, expected, listing.c_str());
    }
    FUZZ_CHECK(code == expected);
    FUZZ_CHECK((fullResult == 0) == (code == jrv::RESULT_SUCCESS));

    // The record holds the typed fields as the wire does.
    jrv::PacketRecord record;
    jrv::ReadPacket(packet, record, jrv::PacketSide::DEVICE);
    jrv::fuzz::CheckRecord(packet, record);
    if (messageType == jrv::MSG_CONNECT && subtype == jrv::CONNECT_FLAGS_API_KEY) {
        const std::string wire = jrv::ToWireText(fields.deviceId, encoding);
        const std::span<const uint8_t> typed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
        FUZZ_CHECK(record.hasDeviceId && std::ranges::equal(record.deviceId, typed));
    }
    if (dataType != 0) {
        FUZZ_CHECK(record.dataType == dataType);
        const uint16_t number = fields.messageNumber.empty() ? 0 : jrv::MessageNumberFromText(fields.messageNumber);
        FUZZ_CHECK(record.messageNumber == (number == 0 ? std::nullopt : std::optional<uint16_t>(number)));
    }

    // The fields the server answers from are the ones typed.
    if (messageType == jrv::MSG_CONNECT && subtype == jrv::CONNECT_FLAGS_API_KEY)
        FUZZ_CHECK(read.connectDeviceId == Shown(fields.deviceId, encoding));
    if (dataType != 0 && code == jrv::RESULT_SUCCESS) {
        const int64_t number = fields.messageNumber.empty() ? 0 : jrv::ParseLeadingInteger(fields.messageNumber);
        FUZZ_CHECK(read.saveMessageNumber == (number == 0 ? "" : std::to_string(number)));
        FUZZ_CHECK(read.saveDeviceId == (fields.targetDeviceId.empty() ? "" : Shown(fields.targetDeviceId, encoding)));
    }
    return 0;
}
