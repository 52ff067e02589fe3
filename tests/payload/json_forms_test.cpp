// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "payload/json_forms.h"

namespace jrv {
namespace {

// The example as a user would type it: the shown text without its heading line.
std::string ExampleDocument(std::string_view example) {
    // The first '{' is taken as the start of the document, so the heading line must hold none.
    // Without any brace, find gives npos and substr throws std::out_of_range, which fails the test
    // that asked.
    const size_t brace = example.find('{');
    return std::string(example.substr(brace));
}

// One validator call: json goes in, code is the expected return value, and detail is the expected
// text. Detail counts for rows with a code other than 0; the empty detail of a passing row states
// nothing.
struct ValidatorCase {
    const char* name;
    JsonFormValidator validator;
    std::string json;
    uint8_t code;
    std::string detail;
};

// The rows go through each form from the outermost failure inwards: for form 1, 65 is text that
// does not parse, then 66 to 69 for datastreams, id, datapoints and value. A code alone does not
// identify a failure: 75 belongs to forms 2 and 3 with different texts, and 78 has two texts
// within form 3, so code and text are compared together.
TEST(JsonFormsTest, ValidatorsGiveTheirCodesAndTexts) {
    // The built-in examples go through the validators themselves, so changing an example so that
    // its own validator refuses it breaks a row here.
    const std::string form1 = ExampleDocument(JSON_FORM1_EXAMPLE);
    const std::string form2 = ExampleDocument(JSON_FORM2_EXAMPLE);
    const std::string form3 = ExampleDocument(JSON_FORM3_EXAMPLE);
    // Each of these two texts serves several rows. An empty datastreams array and the number 5
    // both give the id failure 67, not 66, and an array of two points gives the same 68 as missing
    // datapoints.
    const std::string noId = "缺少‘id’字段，或者此字段不是字符串类型";
    const std::string badPoints = "缺少‘datapoints’字段，或者此字段不是数组类型";
    const ValidatorCase cases[] = {
        {"form 1 example", ValidateJsonForm1, form1, 0, ""},
        {"form 1 not json", ValidateJsonForm1, "{", 65, "json字符串不符合json格式1"},
        {"form 1 without datastreams", ValidateJsonForm1, R"({"a":1})", 66,
         "缺失了“datastreams”关键字,或者此字段不是数组"},
        {"form 1 empty datastreams", ValidateJsonForm1, R"({"datastreams":[]})", 67, noId},
        {"form 1 datastreams a number", ValidateJsonForm1, R"({"datastreams":5})", 67, noId},
        {"form 1 stream without id", ValidateJsonForm1, R"({"datastreams":[{"datapoints":[{"value":1}]}]})", 67,
         noId},
        {"form 1 two points", ValidateJsonForm1,
         R"({"datastreams":[{"id":"t","datapoints":[{"value":1},{"value":2}]}]})", 68, badPoints},
        {"form 1 no points", ValidateJsonForm1, R"({"datastreams":[{"id":"t"}]})", 68, badPoints},
        {"form 1 point without value", ValidateJsonForm1, R"({"datastreams":[{"id":"t","datapoints":[{"at":1}]}]})",
         69, "缺少‘value’字段"},
        {"form 1 names ignore letter case", ValidateJsonForm1,
         R"({"DataStreams":[{"ID":"t","DATAPOINTS":[{"Value":1}]}]})", 0, ""},
        {"form 1 later stream checked", ValidateJsonForm1,
         R"({"datastreams":[{"id":"t","datapoints":[{"value":1}]},{"id":"u"}]})", 68, badPoints},
        {"form 2 example", ValidateJsonForm2, form2, 0, ""},
        {"form 2 not json", ValidateJsonForm2, "nope", 75, "json字符串不符合json格式2"},
        {"form 2 empty object", ValidateJsonForm2, "{}", 76, "数据流名称为空"},
        {"form 2 empty name", ValidateJsonForm2, R"({"a":1,"":2})", 76, "数据流名称为空"},
        {"form 2 top-level array", ValidateJsonForm2, "[1,2]", 76, "数据流名称为空"},
        {"form 2 form 1 example", ValidateJsonForm2, form1, 0, ""},
        {"form 3 example", ValidateJsonForm3, form3, 0, ""},
        {"form 3 not json", ValidateJsonForm3, "{\"a\":", 75, "json字符串不符合json格式3"},
        {"form 3 empty object", ValidateJsonForm3, "{}", 77, "消息体不是对象类型"},
        {"form 3 stream is a number", ValidateJsonForm3, R"({"t":22.5})", 78, "数据流名称为空"},
        {"form 3 stream is an empty object", ValidateJsonForm3, R"({"t":{}})", 78, "数据流名称为空"},
        {"form 3 stream is an array", ValidateJsonForm3, R"({"t":[1]})", 78, "数据流名称为空"},
        {"form 3 empty stream name", ValidateJsonForm3, R"({"":{"2015-03-22 22:31:12":1}})", 78, "数据流名称为空"},
        {"form 3 T between date and time", ValidateJsonForm3, R"({"t":{"2015-03-22T22:31:12":1}})", 78,
         "时间格式有误"},
        {"form 3 no seconds", ValidateJsonForm3, R"({"t":{"2015-03-22 22:31":1}})", 78, "时间格式有误"},
        {"form 3 short fields", ValidateJsonForm3, R"({"t":{"15-3-2 2:1:2":1}})", 0, ""},
        {"form 3 only the first key", ValidateJsonForm3, R"({"t":{"2015-03-22 22:31:12":1,"x":2}})", 0, ""},
        {"form 3 form 1 example", ValidateJsonForm3, form1, 78, "数据流名称为空"},
        {"form 3 chinese stream name", ValidateJsonForm3, R"({"温度":{"2015-03-22 22:31:12":22.5}})", 0, ""},
    };
    for (const ValidatorCase& c : cases) {
        // A marker that no row expects: a validator that returns an error code without setting the
        // text fails the comparison below. Setting it anew for each row keeps an earlier row's
        // text from passing for this one's.
        std::string detail = "unchanged";
        EXPECT_EQ(c.validator(c.json, detail), c.code) << c.name;
        // On success the contents of detail are left open, so a validator may or may not touch it.
        if (c.code != 0) {
            EXPECT_EQ(detail, c.detail) << c.name;
        }
    }
}

// The inputs need the sv suffix because it keeps the full literal length. A plain char pointer
// would be cut at the zero byte on conversion, before the validator could see what follows it.
TEST(JsonFormsTest, TextEndsAtAFirstZeroByte) {
    using namespace std::string_view_literals;
    std::string detail;
    // The object is complete before the zero byte, so the garbage behind it does no harm.
    EXPECT_EQ(ValidateJsonForm2("{\"a\":1}\0garbage"sv, detail), 0);
    // What remains before the zero byte is an unclosed object, hence the parse failure 75. The
    // blank after \0 keeps the 1 from being read as part of the octal escape.
    EXPECT_EQ(ValidateJsonForm2("{\"a\":\0 1}"sv, detail), 75);
}

// The data type numbers do not run in step with the form numbers: 1, 3 and 4 stand for forms 1, 2
// and 3. Type 2 has no validator and gives a null pointer, which a caller must test for before
// calling through it.
TEST(JsonFormsTest, ValidatorsAndExamplesByDataType) {
    EXPECT_EQ(JsonValidatorForType(1), &ValidateJsonForm1);
    EXPECT_EQ(JsonValidatorForType(3), &ValidateJsonForm2);
    EXPECT_EQ(JsonValidatorForType(4), &ValidateJsonForm3);
    EXPECT_EQ(JsonValidatorForType(2), nullptr);
    EXPECT_EQ(JsonExampleForType(4), JSON_FORM3_EXAMPLE);
    EXPECT_TRUE(JsonExampleForType(5).empty());
}

// The year may have two or four digits but not one or five, and month, day, hour, minute and
// second one or two. A blank before or after the key is enough to refuse it, as is a valid time
// with a third seconds digit, so a match on part of the key does not count.
TEST(IsTimeKeyTest, MatchesTheWholeKeyOnly) {
    struct Case {
        const char* key;
        bool matches;
    };
    const Case cases[] = {
        {"2015-03-22 22:31:12", true}, {"15-3-2 2:1:2", true},        {"2015-3-22 22:31:12", true},
        {"2015-03-22T22:31:12", false}, {"2015-03-22 22:31", false},  {"20155-03-22 22:31:12", false},
        {"2015-003-22 22:31:12", false}, {"2015-03-22 22:31:123", false}, {" 2015-03-22 22:31:12", false},
        {"2015-03-22 22:31:12 ", false}, {"5-03-22 22:31:12", false},  {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTimeKey(c.key), c.matches) << c.key;
}

}  // namespace
}  // namespace jrv
