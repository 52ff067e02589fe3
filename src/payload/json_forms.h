// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The three JSON forms of save data (types 1, 3 and 4) and their validators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jrv {

// The validators' results; each failure is also the device-side result code.
constexpr uint8_t JSON_FORM_VALID = 0;
constexpr uint8_t JSON_FORM1_NOT_JSON = 65;
constexpr uint8_t JSON_FORM1_NO_DATASTREAMS = 66;
constexpr uint8_t JSON_FORM1_NO_ID = 67;
constexpr uint8_t JSON_FORM1_NO_DATAPOINTS = 68;
constexpr uint8_t JSON_FORM1_NO_VALUE = 69;
constexpr uint8_t JSON_FORM23_NOT_JSON = 75;  // forms 2 and 3
constexpr uint8_t JSON_FORM2_NO_STREAM_NAME = 76;
constexpr uint8_t JSON_FORM3_NOT_OBJECT = 77;
constexpr uint8_t JSON_FORM3_BAD_STREAM = 78;  // a stream without name, or with a wrong time

// Each validator parses the UTF-8 text itself (up to a first zero byte) and
// gives JSON_FORM_VALID for a document of its form, or the failure's code with
// detail set to the reason (no line break).
uint8_t ValidateJsonForm1(std::string_view json, std::string& detail);
uint8_t ValidateJsonForm2(std::string_view json, std::string& detail);
uint8_t ValidateJsonForm3(std::string_view json, std::string& detail);

// The validator of the form that a save-data type (1, 3 or 4) carries; nullptr otherwise.
using JsonFormValidator = uint8_t (*)(std::string_view, std::string&);
JsonFormValidator JsonValidatorForType(uint8_t dataType);

// True when the whole key is a time of the form "YYYY-M-D h:m:s" as the
// pattern [0-9]{2,4}-[0-9]{1,2}-[0-9]{1,2} [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} says.
bool IsTimeKey(std::string_view key);

// The examples shown after a validation error; each begins with a line break.
inline constexpr std::string_view JSON_FORM1_EXAMPLE =
    "\r\n正确json格式1示例：\r\n{\r\n\t\"datastreams\":\t[{\r\n\t\t\"id\":\t\"temperature\",\r\n\t\t\"datapoints\" : "
    "[{\r\n\t\t\t\"at\":\t\"2013-04-22 22:22:22\",\r\n\t\t\t\"value\" : 36.500000\r\n\t\t\t\t}]\r\n\t\t\t}]\r\n}";
inline constexpr std::string_view JSON_FORM2_EXAMPLE =
    "\r\n正确json格式2示例：\r\n{\r\n\t\"temperature\":22.5,\r\n\t\"humidity\":\"95.2%\"\r\n}";
inline constexpr std::string_view JSON_FORM3_EXAMPLE =
    "\r\n正确json格式3示例：\r\n{\"temperature\":{\"2015-03-22 22:31:12\":22.5}}";

// The example of the form that a save-data type (1, 3 or 4) carries; empty otherwise.
std::string_view JsonExampleForType(uint8_t dataType);

}  // namespace jrv
