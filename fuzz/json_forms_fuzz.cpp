// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The three save-data JSON validators on any text, each against a direct
// reading of the same text with cJSON and the form's rules written out here:
// the code and the detail text must be the ones the rules give. The time key
// is checked with the pattern itself (std::regex), not with IsTimeKey.
#include <cjson/cJSON.h>

#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "payload/json_forms.h"

namespace {

struct Verdict {
    uint8_t code = 0;
    std::string detail;
    bool operator==(const Verdict&) const = default;
};

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

bool Unnamed(const cJSON* item) { return item->string == nullptr || item->string[0] == '\0'; }

bool TimeKey(const char* key) {
    static const std::regex PATTERN("[0-9]{2,4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}");
    return std::regex_match(key, PATTERN);
}

Verdict Form1(const cJSON* root) {
    if (root == nullptr) return {65, "json字符串不符合json格式1"};
    const cJSON* streams = cJSON_GetObjectItem(root, "datastreams");
    if (streams == nullptr) return {66, "缺失了“datastreams”关键字,或者此字段不是数组"};
    if (streams->child == nullptr) return {67, "缺少‘id’字段，或者此字段不是字符串类型"};
    for (const cJSON* stream = streams->child; stream != nullptr; stream = stream->next) {
        if (cJSON_GetObjectItem(stream, "id") == nullptr) return {67, "缺少‘id’字段，或者此字段不是字符串类型"};
        const cJSON* points = cJSON_GetObjectItem(stream, "datapoints");
        if (points == nullptr || points->child == nullptr || points->child->next != nullptr)
            return {68, "缺少‘datapoints’字段，或者此字段不是数组类型"};
        if (cJSON_GetObjectItem(points->child, "value") == nullptr) return {69, "缺少‘value’字段"};
    }
    return {};
}

Verdict Form2(const cJSON* root) {
    if (root == nullptr) return {75, "json字符串不符合json格式2"};
    if (root->child == nullptr) return {76, "数据流名称为空"};
    for (const cJSON* stream = root->child; stream != nullptr; stream = stream->next) {
        if (Unnamed(stream)) return {76, "数据流名称为空"};
    }
    return {};
}

Verdict Form3(const cJSON* root) {
    if (root == nullptr) return {75, "json字符串不符合json格式3"};
    if (root->child == nullptr) return {77, "消息体不是对象类型"};
    for (const cJSON* stream = root->child; stream != nullptr; stream = stream->next) {
        if (Unnamed(stream) || stream->child == nullptr || Unnamed(stream->child)) return {78, "数据流名称为空"};
        if (!TimeKey(stream->child->string)) return {78, "时间格式有误"};
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    // The validators read up to a first zero byte, as a C string.
    const std::string text(json.substr(0, json.find('\0')));
    const JsonPtr root(cJSON_Parse(text.c_str()), cJSON_Delete);

    Verdict verdict;
    verdict.code = jrv::ValidateJsonForm1(json, verdict.detail);
    FUZZ_CHECK(verdict == Form1(root.get()));
    verdict = {};
    verdict.code = jrv::ValidateJsonForm2(json, verdict.detail);
    FUZZ_CHECK(verdict == Form2(root.get()));
    verdict = {};
    verdict.code = jrv::ValidateJsonForm3(json, verdict.detail);
    FUZZ_CHECK(verdict == Form3(root.get()));
    return 0;
}
