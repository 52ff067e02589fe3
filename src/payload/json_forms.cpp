// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "payload/json_forms.h"

#include "codec/message_catalogue.h"
#include "payload/json_tree.h"

namespace jrv {
namespace {

// Checks whether a JSON text has the shape that its save-data type calls for. A validator parses
// the text into a tree of its own, walks the streams and stops at the first fault, where Fail sets
// the detail and hands back the code. On success the detail is left as it was, so the code alone
// tells the outcome. Two lookups give the validator and the example for a type.
uint8_t Fail(uint8_t code, std::string_view text, std::string& detail) {
    detail = text;
    return code;
}

// cJSON leaves the name null for array elements, so they fail here just as an empty key does.
bool HasName(const cJSON* item) { return item->string != nullptr && item->string[0] != '\0'; }

constexpr std::string_view NO_STREAM_NAME = "数据流名称为空";

}  // namespace

uint8_t ValidateJsonForm1(std::string_view json, std::string& detail) {
    constexpr std::string_view NO_ID = "缺少‘id’字段，或者此字段不是字符串类型";
    const JsonTree root = ParseJsonText(json);
    if (!root) return Fail(JSON_FORM1_NOT_JSON, "json字符串不符合json格式1", detail);
    // This cJSON lookup ignores letter case, so "DataStreams" is found too.
    const cJSON* streams = cJSON_GetObjectItem(root.get(), "datastreams");
    if (streams == nullptr)
        return Fail(JSON_FORM1_NO_DATASTREAMS, "缺失了“datastreams”关键字,或者此字段不是数组", detail);
    if (cJSON_GetArraySize(streams) == 0) return Fail(JSON_FORM1_NO_ID, NO_ID, detail);
    for (const cJSON* stream = streams->child; stream != nullptr; stream = stream->next) {
        if (cJSON_GetObjectItem(stream, "id") == nullptr) return Fail(JSON_FORM1_NO_ID, NO_ID, detail);
        const cJSON* points = cJSON_GetObjectItem(stream, "datapoints");
        // Exactly one data point is required: an empty list or two points fail. The count also
        // makes sure that points->child below is not null.
        if (points == nullptr || cJSON_GetArraySize(points) != 1)
            return Fail(JSON_FORM1_NO_DATAPOINTS, "缺少‘datapoints’字段，或者此字段不是数组类型", detail);
        if (cJSON_GetObjectItem(points->child, "value") == nullptr)
            return Fail(JSON_FORM1_NO_VALUE, "缺少‘value’字段", detail);
    }
    return JSON_FORM_VALID;
}

uint8_t ValidateJsonForm2(std::string_view json, std::string& detail) {
    const JsonTree root = ParseJsonText(json);
    if (!root) return Fail(JSON_FORM23_NOT_JSON, "json字符串不符合json格式2", detail);
    // An empty object has no first child and fails like a nameless stream. Values are not looked
    // at: {"a":1} passes, while [1] fails in the loop.
    if (root->child == nullptr) return Fail(JSON_FORM2_NO_STREAM_NAME, NO_STREAM_NAME, detail);
    for (const cJSON* stream = root->child; stream != nullptr; stream = stream->next)
        if (!HasName(stream)) return Fail(JSON_FORM2_NO_STREAM_NAME, NO_STREAM_NAME, detail);
    return JSON_FORM_VALID;
}

uint8_t ValidateJsonForm3(std::string_view json, std::string& detail) {
    const JsonTree root = ParseJsonText(json);
    if (!root) return Fail(JSON_FORM23_NOT_JSON, "json字符串不符合json格式3", detail);
    if (root->child == nullptr) return Fail(JSON_FORM3_NOT_OBJECT, "消息体不是对象类型", detail);
    for (const cJSON* stream = root->child; stream != nullptr; stream = stream->next) {
        // The order matters: the child is tested for null before its name is read. {"a":1} and
        // {"a":{}} both stop at that test.
        if (!HasName(stream) || stream->child == nullptr || !HasName(stream->child))
            return Fail(JSON_FORM3_BAD_STREAM, NO_STREAM_NAME, detail);
        // Only the stream's first key is checked as a time.
        if (!IsTimeKey(stream->child->string)) return Fail(JSON_FORM3_BAD_STREAM, "时间格式有误", detail);
    }
    return JSON_FORM_VALID;
}

JsonFormValidator JsonValidatorForType(uint8_t dataType) {
    switch (dataType) {
        case SAVE_JSON_FORM1: return ValidateJsonForm1;
        case SAVE_JSON_FORM2: return ValidateJsonForm2;
        case SAVE_JSON_FORM3: return ValidateJsonForm3;
        // Callers must rule out other types or test for nullptr before the call.
        default: return nullptr;
    }
}

std::string_view JsonExampleForType(uint8_t dataType) {
    switch (dataType) {
        case SAVE_JSON_FORM1: return JSON_FORM1_EXAMPLE;
        case SAVE_JSON_FORM2: return JSON_FORM2_EXAMPLE;
        case SAVE_JSON_FORM3: return JSON_FORM3_EXAMPLE;
        default: return {};
    }
}

bool IsTimeKey(std::string_view key) {
    // Digit runs with their allowed lengths, each followed by its separator.
    struct Run { size_t least, most; char separator; };
    // The zero separator marks the last run, after which the key must end.
    static constexpr Run RUNS[] = {{2, 4, '-'}, {1, 2, '-'}, {1, 2, ' '}, {1, 2, ':'}, {1, 2, ':'}, {1, 2, '\0'}};
    size_t i = 0;
    for (const Run& run : RUNS) {
        size_t digits = 0;
        while (i < key.size() && key[i] >= '0' && key[i] <= '9') ++i, ++digits;
        // All digits in a row are counted before the test, so a year of five digits fails as too
        // long. "13-4-2 1:2:3" passes with runs of 2, 1, 1, 1, 1 and 1.
        if (digits < run.least || digits > run.most) return false;
        if (run.separator == '\0') return i == key.size();
        // The bound comes first, since a string_view need not end in a zero byte.
        if (i >= key.size() || key[i] != run.separator) return false;
        ++i;
    }
    return false;
}

}  // namespace jrv
