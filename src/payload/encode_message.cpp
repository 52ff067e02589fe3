// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "payload/encode_message.h"

#include <cjson/cJSON.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "codec/device_builders.h"
#include "codec/field_readers.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/message_descriptors.h"
#include "payload/encode_data_or_path.h"
#include "payload/json_forms.h"
#include "payload/json_tree.h"
#include "payload/leading_integer.h"
#include "payload/text_payloads.h"

namespace jrv {
namespace {

// The byte count of the document's formatted print in the wire encoding, as
// the save-data builder will write it.
size_t PrintedWireSize(const cJSON* document, WireEncoding encoding) {
    // cJSON allocates the print, so cJSON_free must release it. A failed print counts as 0 bytes
    // and passes the caller's size check, which leaves the outcome to the builder.
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(document), &cJSON_free);
    return printed ? ToWireText(printed.get(), encoding).size() : 0;
}

// Forms 1, 2 and 3 are data types 1, 3 and 4.
std::string FormRefusal(uint8_t dataType, std::string_view detail) {
    const char form = dataType == SAVE_JSON_FORM1 ? '1' : dataType == SAVE_JSON_FORM2 ? '2' : '3';
    std::string text(TEXT_BAD_JSON);
    text += form;
    text += "\r\n";
    text += detail;
    text += JsonExampleForType(dataType);
    return text;
}

// The hexadecimal text stays empty, so a refusal carries only its message and the caption.
EncodeResult Refuse(std::string_view message) { return {{}, std::string(message), std::string(PROMPT_CAPTION)}; }

// Takes a builder's result as it comes: a null packet becomes the general refusal, so callers need
// no check of their own unless they want a more exact text.
EncodeResult Show(const PacketPtr& packet) {
    if (!packet) return Refuse(TEXT_ENCODE_FAILED);
    return {BytesToHexText(PacketBytes(*packet)), {}, {}};
}

// Call this with text already converted, since the limit counts wire bytes, not characters. 30000
// common Chinese characters are 90000 bytes in UTF-8 and too long, but 60000 in GBK, which fits.
bool FitsStringField(std::string_view wire) { return wire.size() <= MAX_STRING_FIELD; }

// Wire text of an optional field: empty means none.
std::optional<std::string> OptionalWireText(std::string_view text, WireEncoding encoding) {
    if (text.empty()) return std::nullopt;
    return ToWireText(text, encoding);
}

// The view points into the argument's string, so that must be a named variable that outlives the
// builder call. A temporary would leave the view dangling.
std::optional<std::string_view> ViewOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// Empty, or a value 0..65535 by the text-to-integer rule (0 also means none).
bool CheckMessageNumber(std::string_view text, uint16_t& number) {
    // Set before any return, so an empty text gives 0 and a refused one never leaves an old value
    // behind.
    number = 0;
    if (text.empty()) return true;
    const int64_t value = ParseLeadingInteger(text);
    // The range is checked on the 64-bit value, before the cast: 65536 is refused here, where the
    // cast alone would turn it into 0.
    if (value < 0 || value > 65535) return false;
    number = static_cast<uint16_t>(value);
    return true;
}

// Empty, or exactly 14 digits.
bool CheckDefaultTime(std::string_view text) {
    if (text.empty()) return true;
    // Only the shape is checked, not the calendar: 20260102030405 passes, while 2026-01-02 fails
    // on its length.
    return text.size() == 14 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

EncodeResult EncodeConnect(uint8_t connectFlags, const EncodeFields& fields, WireEncoding encoding) {
    const bool apiKey = connectFlags == CONNECT_FLAGS_API_KEY;
    // Flags of neither method mean that none is chosen. The result is then wholly empty: no packet
    // and no message to show.
    if (!apiKey && connectFlags != CONNECT_FLAGS_AUTH_INFO) return {};
    // One flag picks both texts and, below, the builder, so the pair and the packet kind must stay
    // in step: device ID with API key, or project ID with auth info.
    const std::string first = ToWireText(apiKey ? fields.deviceId : fields.projectId, encoding);
    const std::string second = ToWireText(apiKey ? fields.apiKey : fields.authInfo, encoding);
    if (!FitsStringField(first) || !FitsStringField(second)) return Refuse(TEXT_ENCODE_FAILED);
    return Show(apiKey ? PacketConnectApiKey(first, second) : PacketConnectAuthInfo(first, second));
}

// The bytes given outright, else the data-or-path field's data.
bool LoadFieldData(const EncodeFields& fields, size_t limit, WireEncoding encoding, std::vector<uint8_t>& data) {
    // What counts is whether dataBytes is set, not whether it holds anything: an empty vector is
    // data of zero bytes, and dataOrPath is then not looked at.
    if (!fields.dataBytes) return LoadDataOrPath(fields.dataOrPath, limit, encoding, data);
    // Tested before the copy, so bytes over the limit are never duplicated.
    if (fields.dataBytes->size() > limit) return false;
    data = *fields.dataBytes;
    return true;
}

EncodeResult EncodePushData(const EncodeFields& fields, WireEncoding encoding) {
    const std::string deviceId = ToWireText(fields.targetDeviceId, encoding);
    // This must come before the room is worked out: the ID's size is subtracted there in unsigned
    // arithmetic, where a large enough ID would wrap to a huge limit.
    if (!FitsStringField(deviceId)) return Refuse(TEXT_ENCODE_FAILED);
    // Remaining length: the device ID's string field and the data.
    const size_t room = MAX_REMAINING_LENGTH - FixedBytes(PUSH_DATA_FIELDS) - deviceId.size();
    std::vector<uint8_t> data;
    // The room left in the packet is the read limit, so a longer ID allows less data and a file is
    // not read past what could be sent.
    if (!LoadFieldData(fields, room, encoding, data)) return Refuse(TEXT_ENCODE_FAILED);
    return Show(PacketPushData(deviceId, data));
}

EncodeResult EncodeSaveBinary(const EncodeFields& fields, uint16_t messageNumber, WireEncoding encoding) {
    // Parsed from the text as typed, in UTF-8; the encoding goes to the builder along with the
    // tree. Being first, a bad description is reported ahead of an overlong device ID or data.
    const JsonTree description = ParseJsonText(fields.description);
    if (!description) return Refuse(TEXT_BAD_DESCRIPTION);
    const auto deviceId = OptionalWireText(fields.targetDeviceId, encoding);
    if (deviceId && !FitsStringField(*deviceId)) return Refuse(TEXT_ENCODE_FAILED);
    // The builder's own limit, checked before a larger file is read at all.
    std::vector<uint8_t> data;
    if (!LoadFieldData(fields, MAX_BINARY_DATA, encoding, data)) return Refuse(TEXT_ENCODE_FAILED);
    const PacketPtr packet = PacketSaveBinary(ViewOf(deviceId), description.get(), data, messageNumber, encoding);
    return Show(packet);
}

EncodeResult EncodeSaveJson(uint8_t dataType, const EncodeFields& fields, uint16_t messageNumber,
                            WireEncoding encoding) {
    // Parsed before the validator runs, so text that is no JSON at all gets the plain refusal,
    // without a form number or an example. The validator parses the text again for itself.
    const JsonTree document = ParseJsonText(fields.dataText);
    if (!document) return Refuse(TEXT_BAD_JSON);
    std::string detail;
    // JsonValidatorForType gives nullptr for other types, and this calls the result unchecked.
    // EncodeSaveData must therefore send only the three JSON types here.
    if (JsonValidatorForType(dataType)(fields.dataText, detail) != 0) return Refuse(FormRefusal(dataType, detail));
    const auto deviceId = OptionalWireText(fields.targetDeviceId, encoding);
    if (deviceId && !FitsStringField(*deviceId)) return Refuse(TEXT_ENCODE_FAILED);
    // The print is measured, not the typed text, because formatting adds line breaks and tabs:
    // {"a":1} is 7 bytes as typed and 11 as printed.
    if (PrintedWireSize(document.get(), encoding) > MAX_STRING_FIELD) return Refuse(TEXT_ENCODE_FAILED);
    return Show(PacketSaveJson(ViewOf(deviceId), document.get(), dataType, messageNumber, encoding));
}

// Types 5 to 7: the builders take the message number as its text.
EncodeResult EncodeSaveText(uint8_t dataType, const EncodeFields& fields, WireEncoding encoding) {
    // The typed text goes on unchanged; EncodeSaveData has already checked its range. An empty one
    // is passed as no number rather than as an empty text.
    const OptionalText messageNumber =
        fields.messageNumber.empty() ? OptionalText{} : OptionalText{fields.messageNumber};
    OptionalText defaultTime;
    // SAVE_DELIMITED has no default time, so whatever stands in that field is ignored and cannot
    // cause a refusal.
    if (dataType != SAVE_DELIMITED) {
        if (!CheckDefaultTime(fields.defaultTime)) return Refuse(TEXT_BAD_DEFAULT_TIME);
        if (!fields.defaultTime.empty()) defaultTime = fields.defaultTime;
    }
    const auto deviceId = OptionalWireText(fields.targetDeviceId, encoding);
    if (deviceId && !FitsStringField(*deviceId)) return Refuse(TEXT_ENCODE_FAILED);
    const std::string text = ToWireText(fields.dataText, encoding);
    switch (dataType) {
        case SAVE_DELIMITED:
            if (!FitsStringField(text)) return Refuse(TEXT_ENCODE_FAILED);
            return Show(PacketSaveDelimited(ViewOf(deviceId), messageNumber, text));
        case SAVE_DELIMITED_TIME:
            if (!FitsStringField(text)) return Refuse(TEXT_ENCODE_FAILED);
            return Show(PacketSaveDelimitedWithTime(ViewOf(deviceId), messageNumber, text, defaultTime));
        // Only the float type is left here. Its null packet gets the message with the format
        // example; handing it straight to Show would give just the general refusal.
        default: {
            const PacketPtr packet = PacketSaveFloatsWithTime(ViewOf(deviceId), messageNumber, text, defaultTime);
            if (!packet) return Refuse(TEXT_BAD_FLOATS);
            return Show(packet);
        }
    }
}

EncodeResult EncodeSaveData(uint8_t dataType, const EncodeFields& fields, WireEncoding encoding) {
    // Unknown types end here with an empty result, as none chosen. The switch below relies on
    // this: its default would otherwise treat any stray value as a text type.
    if (FindSaveDataType(dataType) == nullptr) return {};
    uint16_t messageNumber = 0;
    // Checked ahead of the type's own fields, so a wrong number is reported first for all types.
    // Types 5 to 7 use only the verdict and pass on the text itself.
    if (!CheckMessageNumber(fields.messageNumber, messageNumber)) return Refuse(TEXT_BAD_MESSAGE_NUMBER);
    switch (dataType) {
        case SAVE_BINARY: return EncodeSaveBinary(fields, messageNumber, encoding);
        case SAVE_JSON_FORM1:
        case SAVE_JSON_FORM2:
        case SAVE_JSON_FORM3: return EncodeSaveJson(dataType, fields, messageNumber, encoding);
        default: return EncodeSaveText(dataType, fields, encoding);
    }
}

// The pointer refers to the caller's EncodeFields, which must outlive the list.
struct FieldText {
    EncodeField field;
    const std::string* text;
};

// What a data-or-path field is read as: a readable regular file's content is no text.
bool DataOrPathIsText(const EncodeFields& fields) {
    if (fields.dataBytes) return false;
    struct stat status {};
    const std::string& path = fields.dataOrPath;
    // Draws the line that ReadDataFile draws, but from the file's status and permission, without
    // opening it. A directory such as /tmp counts as text and its characters are checked; a
    // readable regular file does not.
    return path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
           access(path.c_str(), R_OK) != 0;
}

// The fields each message turns into wire text, in the panel's order.
std::vector<FieldText> TextFieldsOf(uint8_t messageType, uint8_t subtype, const EncodeFields& fields) {
    using enum EncodeField;
    const bool dataText = DataOrPathIsText(fields);
    switch (messageType) {
        case MSG_CONNECT:
            if (subtype == CONNECT_FLAGS_API_KEY) return {{DEVICE_ID, &fields.deviceId}, {API_KEY, &fields.apiKey}};
            if (subtype == CONNECT_FLAGS_AUTH_INFO)
                return {{PROJECT_ID, &fields.projectId}, {AUTH_INFO, &fields.authInfo}};
            return {};
        case MSG_PUSH_DATA:
            if (!dataText) return {{TARGET_DEVICE_ID, &fields.targetDeviceId}};
            return {{TARGET_DEVICE_ID, &fields.targetDeviceId}, {DATA_OR_PATH, &fields.dataOrPath}};
        // The message number and default time are not listed, as EncodeSaveData and EncodeSaveText
        // check their form themselves.
        case MSG_SAVE_DATA:
            if (FindSaveDataType(subtype) == nullptr) return {};
            if (subtype != SAVE_BINARY)
                return {{TARGET_DEVICE_ID, &fields.targetDeviceId}, {DATA_TEXT, &fields.dataText}};
            if (!dataText) return {{TARGET_DEVICE_ID, &fields.targetDeviceId}, {DESCRIPTION, &fields.description}};
            return {{TARGET_DEVICE_ID, &fields.targetDeviceId},
                    {DESCRIPTION, &fields.description},
                    {DATA_OR_PATH, &fields.dataOrPath}};
        default: return {};
    }
}

// The panels' own labels.
std::string_view FieldLabel(EncodeField field) {
    switch (field) {
        case EncodeField::DEVICE_ID: return "设备ID";
        case EncodeField::API_KEY: return "Api-Key";
        case EncodeField::PROJECT_ID: return "项目ID";
        case EncodeField::AUTH_INFO: return "Auth-Info";
        case EncodeField::TARGET_DEVICE_ID: return "目的设备ID";
        case EncodeField::DATA_OR_PATH: return "数据/路径";
        case EncodeField::DESCRIPTION: return "描述";
        case EncodeField::DATA_TEXT: return "数据";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new field lacks its label.
    return {};
}

}  // namespace

std::optional<UnwritableField> FindUnwritableField(uint8_t messageType, uint8_t subtype, const EncodeFields& fields,
                                                   WireEncoding encoding) {
    for (const FieldText& field : TextFieldsOf(messageType, subtype, fields)) {
        const size_t at = FindUnwritable(*field.text, encoding);
        // The position is a byte offset. The text from there on goes to CharacterName, so the
        // refused character stands at its start.
        if (at != std::string::npos)
            return UnwritableField{field.field, CharacterName(std::string_view(*field.text).substr(at))};
    }
    return std::nullopt;
}

std::string UnwritableFieldText(const UnwritableField& unwritable, WireEncoding encoding) {
    // The label is made a std::string first because a string_view cannot be joined to a literal
    // with +.
    return std::string(FieldLabel(unwritable.field)) + "中的字符 " + unwritable.character + " 无法用 " +
           (encoding == WireEncoding::UTF8 ? "UTF-8" : "GBK") + " 编码";
}

EncodeResult EncodeMessage(uint8_t messageType, uint8_t subtype, const EncodeFields& fields, WireEncoding encoding) {
    // Runs before any conversion, so an unwritable character is reported ahead of a wrong number,
    // JSON or length. An unknown message type has no text fields and passes on to its own refusal
    // below.
    if (const auto unwritable = FindUnwritableField(messageType, subtype, fields, encoding))
        return Refuse(UnwritableFieldText(*unwritable, encoding));
    switch (messageType) {
        case MSG_CONNECT: return EncodeConnect(subtype, fields, encoding);
        case MSG_PUSH_DATA: return EncodePushData(fields, encoding);
        case MSG_SAVE_DATA: return EncodeSaveData(subtype, fields, encoding);
        case MSG_PING: return Show(PacketPing());
        default: return Refuse(TEXT_BAD_MESSAGE_TYPE);
    }
}

}  // namespace jrv
