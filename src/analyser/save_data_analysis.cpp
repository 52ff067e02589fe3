// Save data in its seven payload forms, and the save-data response.
#include <cstdio>

#include "analyser/message_analyses.h"
#include "codec/field_readers.h"
#include "codec/message_catalogue.h"
#include "payload/json_forms.h"

namespace jrv {
namespace {

// Shared by the MISSING and the VALUE line for the same two bytes, so both outcomes carry one
// label.
constexpr std::string_view CUSTOM_BYTES_LABEL = "分号间隔字符串格式 前两个自定义字节";

// Closing step of a payload form: its own fields are read by now, so the one fault left to find is
// surplus bytes, which turn the result from 0 into 5.
uint8_t Finish(PacketAnalyser& analyser) {
    return CheckLeftover(analyser) ? RESULT_SUCCESS : RESULT_LENGTH_OR_LEFTOVER;
}

// The detail of a rejected JSON text begins with its form's name.
std::string_view JsonFormPrefix(uint8_t dataType) {
    // The cases name types 1 and 3, and the default serves the remaining JSON type, so the
    // function must be called for JSON types only.
    switch (dataType) {
        case SAVE_JSON_FORM1: return "json格式1--";
        case SAVE_JSON_FORM2: return "json格式2--";
        default: return "json格式3--";
    }
}

// Types 1, 3 and 4: the text is decoded from the wire encoding, then validated.
uint8_t AnalyseJsonPayload(PacketAnalyser& analyser, uint8_t dataType) {
    constexpr std::string_view LABEL = "json数据";
    if (!TakeStringField(analyser, LABEL)) return SAVE_RESULT_JSON_TEXT;
    // Validator and listing use the same decoded text, so a detail in a WRONG line refers to what
    // the listing would have shown.
    std::string json = ShownText(analyser, analyser.scratch);
    std::string detail;
    // The validator's own code is returned unchanged. A rejection ends the analysis here, so
    // surplus bytes behind a bad text are not reported.
    const uint8_t code = JsonValidatorForType(dataType)(json, detail);
    if (code != 0) {
        AddLine(analyser, LineKind::WRONG, LABEL, std::string(JsonFormPrefix(dataType)) + detail);
        return code;
    }
    AddLine(analyser, LineKind::VALUE, LABEL, std::move(json));
    return Finish(analyser);
}

// Reads a description string, a four-byte length and a block of exactly that length. Each step has
// its own code (70, 72, 73), so the result tells which of the three was cut short.
uint8_t AnalyseBinaryPayload(PacketAnalyser& analyser) {
    if (!AnalyseStringField(analyser, "数据描述")) return SAVE_RESULT_DESCRIPTION;
    uint32_t dataLength = 0;
    if (!AnalyseNumberField(analyser, "数据长度", 4, dataLength)) return SAVE_RESULT_DATA_LENGTH;
    if (!AnalyseBlockField(analyser, "Binary数据", dataLength)) return SAVE_RESULT_BINARY_DATA;
    return Finish(analyser);
}

// Types 5 and 6: a 16-bit length, two custom bytes, then the delimited text.
uint8_t AnalyseDelimitedText(PacketAnalyser& analyser, const DelimitedResultCodes& codes) {
    uint32_t length = 0;
    if (!AnalyseNumberField(analyser, "分号间隔字符串格式长度", 2, length)) return codes.length;
    // The length counts the two custom bytes, so 0 or 1 cannot be right even when enough bytes
    // follow. This test also keeps length - 2 below from wrapping round to about four billion.
    if (length < 2 || BytesLeft(analyser) < 2) {
        AddLine(analyser, LineKind::MISSING, CUSTOM_BYTES_LABEL);
        return codes.custom;
    }
    AddLine(analyser, LineKind::VALUE, CUSTOM_BYTES_LABEL, ShownText(analyser, TakeBytes(analyser, 2)));
    // A length of 10 means 2 custom bytes and 8 bytes of text. A length of exactly 2 is accepted
    // and lists an empty text.
    const uint32_t textLength = length - 2;
    // Tested before TakeBytes, so a text shorter than its length gives a MISSING line and no
    // partial value.
    if (BytesLeft(analyser) < textLength) {
        AddLine(analyser, LineKind::MISSING, "分号间隔字符串格式 无字符串");
        return codes.text;
    }
    AddLine(analyser, LineKind::VALUE, "分号间隔字符串格式", ShownText(analyser, TakeBytes(analyser, textLength)));
    return Finish(analyser);
}

// The six-byte time; the reader stops at the first missing or out-of-range
// byte, so a failed line shows the bytes up to the bad one.
bool AnalyseDefaultTime(PacketAnalyser& analyser) {
    constexpr std::string_view LABEL = "默认时间";
    PacketTime time;
    if (ReadPacketTime(analyser.view, &time) != 0) {
        AddLine(analyser, LineKind::MISSING, LABEL);
        return false;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    AddLine(analyser, LineKind::VALUE, LABEL, text);
    return true;
}

// Reads the time, a two-byte count, then that many pairs of a two-byte stream number and a raw
// float. A count of 0 is valid and goes straight to the leftover check.
uint8_t AnalyseFloatPoints(PacketAnalyser& analyser) {
    if (!AnalyseDefaultTime(analyser)) return SAVE_TYPE7_RESULT_TIME;
    uint32_t count = 0;
    if (!AnalyseNumberField(analyser, "浮点数据点个数", 2, count)) return SAVE_TYPE7_RESULT_POINTS;
    // The count may be as high as 65535 whatever the packet holds; the loop leaves at the first
    // missing number or value, so the bytes present bound the work.
    for (uint32_t i = 0; i < count; ++i) {
        if (!AnalyseNumberField(analyser, "数据流名称", 2)) return SAVE_TYPE7_RESULT_POINTS;
        float value = 0;
        if (ReadRawFloat(analyser.view, value) != 0) {
            AddLine(analyser, LineKind::MISSING, "浮点数据");
            return SAVE_TYPE7_RESULT_POINTS;
        }
        char text[64];  // the widest float in "%f" takes 47 characters
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        AddLine(analyser, LineKind::VALUE, "浮点数据", text);
    }
    return Finish(analyser);
}

// The six named types leave the float points form for the default, so a type byte must have passed
// the catalogue lookup in AnalyseSaveData before it comes here.
uint8_t AnalysePayload(PacketAnalyser& analyser, uint8_t dataType) {
    switch (dataType) {
        case SAVE_JSON_FORM1:
        case SAVE_JSON_FORM2:
        case SAVE_JSON_FORM3: return AnalyseJsonPayload(analyser, dataType);
        case SAVE_BINARY: return AnalyseBinaryPayload(analyser);
        case SAVE_DELIMITED: return AnalyseDelimitedText(analyser, SAVE_TYPE5_RESULTS);
        // Type 6 is the type 5 layout with a time in front, but it reports its own codes: missing
        // custom bytes give 83 here and 80 for type 5.
        case SAVE_DELIMITED_TIME:
            if (!AnalyseDefaultTime(analyser)) return SAVE_TYPE6_RESULT_TIME;
            return AnalyseDelimitedText(analyser, SAVE_TYPE6_RESULTS);
        default: return AnalyseFloatPoints(analyser);
    }
}

}  // namespace

// Walks the header in wire order: remaining length, flag byte, the optional fields, the data type,
// then the payload. Each step reads on from where the last one stopped, so the order of the calls
// is the message format.
uint8_t AnalyseSaveData(PacketAnalyser& analyser) {
    // Both are cleared before the first check, so a packet that fails early or carries neither
    // option leaves no values of the packet before.
    analyser.fields.saveMessageNumber.clear();
    analyser.fields.saveDeviceId.clear();
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;

    uint32_t flagsByte = 0;
    if (!TakeNumber(analyser, "标志", 1, flagsByte)) return SAVE_RESULT_FLAGS;
    // Every byte is accepted; one outside the four known values means no option.
    const SaveFlagsInfo& flags = FindSaveFlags(static_cast<uint8_t>(flagsByte));
    AddLine(analyser, LineKind::VALUE, "标志", std::string(flags.text));
    // When both options are set, the device ID comes before the message number, so these two
    // blocks cannot change places.
    if (flags.flags & SAVE_FLAG_DEVICE_ID) {
        if (!AnalyseStringField(analyser, "设备ID")) return SAVE_RESULT_DEVICE_ID;
        // The scratch buffer still holds the string just read; another string read before this
        // line would replace it.
        analyser.fields.saveDeviceId = ShownText(analyser, analyser.scratch);
    }
    if (flags.flags & SAVE_FLAG_MSG_NUMBER) {
        uint32_t number = 0;
        // A missing message number shares code 61 with a missing flag byte.
        if (!AnalyseNumberField(analyser, "消息编号", 2, number)) return SAVE_RESULT_FLAGS;
        analyser.fields.saveMessageNumber = std::to_string(number);
    }

    uint32_t dataType = 0;
    // Words a known type as its number and its catalogue heading. A byte without a catalogue entry
    // gets no wording.
    const auto typeText = [](uint32_t value) -> std::optional<std::string> {
        const SaveDataTypeInfo* info = FindSaveDataType(static_cast<uint8_t>(value));
        if (info == nullptr) return std::nullopt;
        return std::to_string(value) + ", " + std::string(info->heading);
    };
    if (!AnalyseWordedField(analyser, "数据类型格式", 1, dataType, typeText)) return SAVE_RESULT_DATA_TYPE;
    return AnalysePayload(analyser, static_cast<uint8_t>(dataType));
}

// The faults in the fields after the remaining length share the one code 1; the lines tell them
// apart.
uint8_t AnalyseSaveDataResponse(PacketAnalyser& analyser) {
    uint32_t length = 0;
    if (!AnalyseRemainingLength(analyser, length)) return RESULT_LENGTH_OR_LEFTOVER;
    uint32_t flags = 0;
    if (!TakeNumber(analyser, "标志位", 1, flags)) return RESULT_CLOUD_MESSAGE_FAULT;
    // Any value other than the acknowledge flag counts as "no acknowledgement". Such a message
    // ends after this byte, so only surplus bytes can still be a fault.
    if (flags != SAVE_ACK_FLAG) {
        AddLine(analyser, LineKind::VALUE, "标志位", std::string(SAVE_NO_ACK_FLAG_TEXT));
        return Finish(analyser);
    }
    AddLine(analyser, LineKind::VALUE, "标志位", std::string(SAVE_ACK_FLAG_TEXT));

    // The two ends of this message are worded as values, not as errors.
    constexpr std::string_view NUMBER_LABEL = "确认消息编号", RESULT_LABEL = "成功指示位";
    if (BytesLeft(analyser) < 2) {
        AddLine(analyser, LineKind::VALUE, NUMBER_LABEL, "错误");
        return RESULT_CLOUD_MESSAGE_FAULT;
    }
    // The result can be ignored: the test above has shown that two bytes are there. The AtEnd test
    // does the same for the result byte.
    AnalyseNumberField(analyser, NUMBER_LABEL, 2);
    if (AtEnd(analyser)) {  // a missing byte reads as a failure, in the 无 form
        AddLine(analyser, LineKind::VALUE, RESULT_LABEL, std::string(SAVE_ACK_FAILURE_TEXT));
        return RESULT_CLOUD_MESSAGE_FAULT;
    }
    uint32_t result = 0;
    TakeNumber(analyser, RESULT_LABEL, 1, result);
    if (result != 0) {
        // A failure the cloud reports ends the message; surplus bytes are not looked at.
        AddLine(analyser, LineKind::VALUE, RESULT_LABEL, std::string(SAVE_ACK_FAILURE_TEXT));
        return RESULT_SUCCESS;
    }
    AddLine(analyser, LineKind::VALUE, RESULT_LABEL, std::string(SAVE_ACK_SUCCESS_TEXT));
    return Finish(analyser);
}

}  // namespace jrv
