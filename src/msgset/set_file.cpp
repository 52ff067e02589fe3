// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/set_file.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "msgset/json_locate.h"
#include "msgset/panel_fields.h"
#include "payload/json_tree.h"

namespace jrv {
namespace {

constexpr size_t MAX_SET_FILE_BYTES = 64u << 20;
// Bounds withinMs as well as delayMs.
constexpr int MAX_DELAY_MS = 86400000;  // a day

// For messages, 2, fields, apiKey the text is "messages[2].fields.apiKey" from 0 and
// "fields.apiKey" from 2.
std::string PathText(const JsonPath& path, size_t from) {
    std::string text;
    for (size_t i = from; i < path.size(); ++i) {
        if (const auto* key = std::get_if<std::string>(&path[i])) {
            if (!text.empty()) text += '.';
            text += *key;
        } else {
            text += '[' + std::to_string(std::get<size_t>(path[i])) + ']';
        }
    }
    return text;
}

// Works on a copy, so the caller can go on using its own path for the next member.
JsonPath Append(const JsonPath& path, JsonStep step) {
    JsonPath longer = path;
    longer.push_back(std::move(step));
    return longer;
}

// Reads the document's tree into a set, stopping at the first member it cannot take.
class CSetReader {
public:
    // text must be the very text the tree was parsed from, because Fail scans it again for
    // positions. The reader keeps only a view and a reference, so both must outlive it.
    CSetReader(std::string_view text, SetFileError& error) : text_(text), error_(error) {}

    bool Read(const cJSON* root, MessageSet& set) {
        if (!cJSON_IsObject(root)) return Fail({}, "文档必须是一个JSON对象");
        // Comes before the lookups: cJSON returns the first member of a name, so a repeated one
        // would otherwise be ignored silently.
        if (!CheckMembers(root, {}, {"format", "version", "server", "encoding", "messages"})) return false;
        std::string format;
        if (!GetString(root, {}, "format", true, format)) return false;
        if (format != SET_FORMAT_NAME)
            return Fail({"format"}, "不是消息集文件（应为 \"" + std::string(SET_FORMAT_NAME) + "\"）");
        const cJSON* version = cJSON_GetObjectItemCaseSensitive(root, "version");
        if (!version) return Fail({}, "缺少成员 \"version\"");
        // Compares the double, so 1 and 1.0 pass while 1.5 is refused rather than cut to 1.
        if (!cJSON_IsNumber(version) || version->valuedouble != SET_FORMAT_VERSION)
            return Fail({"version"}, "不支持的版本，本程序只读版本 " + std::to_string(SET_FORMAT_VERSION));

        // The server and its members are optional; what is absent keeps the value that set came
        // with.
        if (const cJSON* server = cJSON_GetObjectItemCaseSensitive(root, "server")) {
            const JsonPath at{"server"};
            if (!cJSON_IsObject(server)) return Fail(at, "必须是一个JSON对象");
            if (!CheckMembers(server, at, {"host", "port"})) return false;
            if (!GetString(server, at, "host", false, set.host)) return false;
            if (BoxRefusal(BoxKind::ONE_LINE, set.host) != "")
                return Fail({"server", "host"}, std::string(BoxRefusal(BoxKind::ONE_LINE, set.host)));
            if (!GetInteger(server, at, "port", 0, MAX_SET_PORT, set.port)) return false;
        }
        std::string encoding;
        if (!GetString(root, {}, "encoding", false, encoding)) return false;
        // An empty text is treated like an absent member and leaves the encoding as it is.
        if (!encoding.empty() && !ParseWireEncoding(encoding, set.encoding))
            return Fail({"encoding"}, "编码只能是 \"gbk\" 或 \"utf-8\"");

        const cJSON* messages = cJSON_GetObjectItemCaseSensitive(root, "messages");
        if (!messages) return Fail({}, "缺少成员 \"messages\"");
        if (!cJSON_IsArray(messages)) return Fail({"messages"}, "必须是一个JSON数组");
        size_t index = 0;
        // Follows the sibling links, since cJSON arrays are linked lists and fetching by index
        // would start from the head each time.
        for (const cJSON* item = messages->child; item; item = item->next, ++index) {
            StoredMessage message;
            // Set before the entry is read, so that a failure inside it names this entry. The name
            // is cleared too, or an entry failing before its name is read would be reported under
            // the previous one's.
            entry_ = static_cast<int>(index);
            entryName_.clear();
            if (!ReadMessage(item, {"messages", index}, message)) return false;
            // Only earlier messages are in the set at this point, so the later of two equal names
            // is the one reported.
            if (FindStoredMessage(set, message.name) >= 0) return Fail({"messages", index, "name"}, "与前面的消息重名");
            set.messages.push_back(std::move(message));
        }
        return true;
    }

private:
    // The order matters: the type decides which of method and dataType may appear, these give the
    // variant, and both together pick the panel whose fields are allowed. On failure message may
    // be half filled, and the caller drops it.
    bool ReadMessage(const cJSON* item, const JsonPath& at, StoredMessage& message) {
        if (!cJSON_IsObject(item)) return Fail(at, "每条消息必须是一个JSON对象");
        if (!CheckMembers(item, at, {"name", "type", "method", "dataType", "fields", "delayMs", "expect"}))
            return false;
        if (!GetString(item, at, "name", true, message.name)) return false;
        if (message.name.empty()) return Fail(Append(at, "name"), "名称不能为空");
        // From here on, errors in this entry carry its name as well as its number.
        entryName_ = message.name;
        std::string type;
        if (!GetString(item, at, "type", true, type)) return false;
        if (!MessageTypeFromName(type, message.type))
            return Fail(Append(at, "type"), "消息类型只能是 connect、pushData、saveData 或 ping");

        const cJSON* method = cJSON_GetObjectItemCaseSensitive(item, "method");
        const cJSON* dataType = cJSON_GetObjectItemCaseSensitive(item, "dataType");
        // Refused rather than ignored: for pushData and ping the variant stays 0, the value their
        // rows in the panel table have.
        if (message.type != MSG_CONNECT && method) return Fail(Append(at, "method"), "只有 connect 消息有连接方式");
        if (message.type != MSG_SAVE_DATA && dataType)
            return Fail(Append(at, "dataType"), "只有 saveData 消息有数据类型");
        if (message.type == MSG_CONNECT) {
            std::string name;
            if (!GetString(item, at, "method", true, name)) return false;
            if (!ConnectMethodFromName(name, message.variant))
                return Fail(Append(at, "method"), "连接方式只能是 apiKey 或 authInfo");
        }
        if (message.type == MSG_SAVE_DATA) {
            // Needs its own test, because GetInteger accepts an absent member and would leave
            // number at 0.
            if (!dataType) return Fail(at, "缺少成员 \"dataType\"");
            int number = 0;
            if (!GetInteger(item, at, "dataType", 1, 7, number)) return false;
            message.variant = static_cast<uint8_t>(number);
        }
        // Not null as long as the panel table has a row for both connect methods and for each data
        // type from 1 to 7.
        const MessageKind* kind = FindMessageKind(message.type, message.variant);
        if (const cJSON* fields = cJSON_GetObjectItemCaseSensitive(item, "fields")) {
            const JsonPath fieldsAt = Append(at, "fields");
            if (!cJSON_IsObject(fields)) return Fail(fieldsAt, "必须是一个JSON对象");
            // Goes through the members found, not the fields wanted, so an unknown member is
            // caught and a missing one simply keeps the default of EncodeFields.
            for (const cJSON* member = fields->child; member; member = member->next) {
                const PanelField* field = nullptr;
                for (const PanelField& candidate : kind->fields)
                    if (candidate.key == member->string) field = &candidate;
                const JsonPath memberAt = Append(fieldsAt, std::string(member->string));
                if (!field) return Fail(memberAt, "这条消息的编辑面板没有这个字段");
                if (!cJSON_IsString(member)) return Fail(memberAt, "字段的值必须是字符串");
                // Checked before the assignment, so a second member of the same name cannot
                // overwrite the first.
                if (!Unique(fields, member, memberAt)) return false;
                const std::string_view refusal = BoxRefusal(field->box, member->valuestring);
                if (!refusal.empty()) return Fail(memberAt, std::string(refusal));
                message.fields.*field->member = member->valuestring;
            }
        }
        if (!GetInteger(item, at, "delayMs", 0, MAX_DELAY_MS, message.delayMs)) return false;
        if (const cJSON* expect = cJSON_GetObjectItemCaseSensitive(item, "expect")) {
            const JsonPath expectAt = Append(at, "expect");
            if (!cJSON_IsObject(expect)) return Fail(expectAt, "必须是一个JSON对象");
            if (!CheckMembers(expect, expectAt, {"returnCode", "withinMs"})) return false;
            // The presence of returnCode alone decides. {"withinMs": 500} accepts any answer
            // within 500 ms, {} any within the default time, and a message without expect keeps
            // NONE.
            message.expect.kind = cJSON_GetObjectItemCaseSensitive(expect, "returnCode") ? ExpectKind::RETURN_CODE
                                                                                         : ExpectKind::ANY_ANSWER;
            if (!GetInteger(expect, expectAt, "returnCode", 0, 255, message.expect.returnCode)) return false;
            if (!GetInteger(expect, expectAt, "withinMs", 1, MAX_DELAY_MS, message.expect.withinMs)) return false;
        }
        return true;
    }

    // Every member is one of names and none comes twice.
    bool CheckMembers(const cJSON* object, const JsonPath& at, std::initializer_list<std::string_view> names) {
        for (const cJSON* member = object->child; member; member = member->next) {
            bool known = false;
            // The comparison is exact, so "Name" is unknown where "name" is expected.
            for (const std::string_view name : names) known = known || name == member->string;
            const JsonPath memberAt = Append(at, std::string(member->string));
            if (!known) return Fail(memberAt, "未知的成员");
            if (!Unique(object, member, memberAt)) return false;
        }
        return true;
    }

    // Counts the equal names before member. For the second "port" of an object that is 1, which
    // goes to Fail as the occurrence, so the position shown is that of the repeat and not of the
    // first.
    bool Unique(const cJSON* object, const cJSON* member, const JsonPath& at) {
        size_t before = 0;
        for (const cJSON* other = object->child; other != member; other = other->next)
            before += std::string_view(other->string) == member->string ? 1 : 0;
        return before == 0 || Fail(at, "成员重复出现", before);
    }

    bool GetString(const cJSON* object, const JsonPath& at, const char* key, bool required, std::string& value) {
        const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, key);
        // A missing member has no place of its own in the text, so the error points at the object
        // that lacks it. When it is not required, value stays untouched.
        if (!member) return required ? Fail(at, std::string("缺少成员 \"") + key + "\"") : true;
        if (!cJSON_IsString(member)) return Fail(Append(at, key), "必须是字符串");
        value = member->valuestring;
        return true;
    }

    // An absent member leaves value as it is.
    bool GetInteger(const cJSON* object, const JsonPath& at, const char* key, int low, int high, int& value) {
        const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, key);
        if (!member) return true;
        const double number = member->valuedouble;
        // Works on the double because cJSON's valueint is already cut to an int: 2.5 would look
        // like 2. The range test comes before the cast, which is undefined for a double that does
        // not fit an int.
        if (!cJSON_IsNumber(member) || number != std::floor(number) || number < low || number > high)
            return Fail(Append(at, key), "必须是 " + std::to_string(low) + " 到 " + std::to_string(high) + " 的整数");
        value = static_cast<int>(number);
        return true;
    }

    // Returns false in every case, so a caller can record the error and leave in one statement.
    // The position is looked up only here, so a valid file costs no second scan.
    bool Fail(const JsonPath& path, std::string problem, size_t occurrence = 0) {
        const TextPosition position = LocateJsonValue(text_, path, occurrence);
        error_.line = position.line;
        error_.column = position.column;
        error_.entry = entry_;
        error_.entryName = entryName_;
        // Inside an entry the field is named from the entry.
        error_.field = PathText(path, entry_ >= 0 && path.size() >= 2 ? 2 : 0);
        error_.problem = std::move(problem);
        return false;
    }

    std::string_view text_;
    SetFileError& error_;
    // -1 until the reader reaches the messages.
    int entry_ = -1;
    std::string entryName_;
};

// The caller owns the returned item until it is attached to a tree. The views are wrapped in
// std::string because cJSON needs terminated text; it copies names and values, so the temporaries
// may go.
cJSON* PrintMessage(const StoredMessage& message) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "name", message.name.c_str());
    cJSON_AddStringToObject(item, "type", std::string(MessageTypeName(message.type)).c_str());
    if (message.type == MSG_CONNECT)
        cJSON_AddStringToObject(item, "method", std::string(ConnectMethodName(message.variant)).c_str());
    if (message.type == MSG_SAVE_DATA) cJSON_AddNumberToObject(item, "dataType", message.variant);
    cJSON* fields = cJSON_AddObjectToObject(item, "fields");
    // A message no panel takes is written with an empty fields object.
    if (const MessageKind* kind = FindMessageKind(message.type, message.variant)) {
        for (const PanelField& field : kind->fields)
            cJSON_AddStringToObject(fields, std::string(field.key).c_str(), (message.fields.*field.member).c_str());
    }
    cJSON_AddNumberToObject(item, "delayMs", message.delayMs);
    // Left out for NONE, which is what the reader makes of an absent expect.
    if (message.expect.kind != ExpectKind::NONE) {
        cJSON* expect = cJSON_AddObjectToObject(item, "expect");
        if (message.expect.kind == ExpectKind::RETURN_CODE)
            cJSON_AddNumberToObject(expect, "returnCode", message.expect.returnCode);
        cJSON_AddNumberToObject(expect, "withinMs", message.expect.withinMs);
    }
    return item;
}

}  // namespace

// Puts together only the parts that are known, with commas between them and a colon before the
// problem. Entries are counted from 0 inside and shown from 1, so entry 1 reads as message 2. An
// error without line, entry or field, such as a file that cannot be opened, is the problem text
// alone.
std::string DescribeSetFileError(const SetFileError& error) {
    std::string text;
    if (error.line > 0) text = "第 " + std::to_string(error.line) + " 行，第 " + std::to_string(error.column) + " 列";
    if (error.entry >= 0) {
        text += (text.empty() ? "" : "，") + std::string("消息 ") + std::to_string(error.entry + 1);
        if (!error.entryName.empty()) text += "（" + error.entryName + "）";
    }
    if (!error.field.empty()) text += (text.empty() ? "" : "，") + std::string("字段 ") + error.field;
    if (!text.empty()) text += "：";
    return text + error.problem;
}

// set is assigned only at the very end, so on false the caller's set is unchanged.
bool ParseMessageSet(std::string_view text, MessageSet& set, SetFileError& error) {
    error = {};
    // Positions are counted from after the mark, so the first visible character is column 1.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark some editors write
    // Comes before parsing, because cJSON does not check the encoding of the strings it takes
    // over.
    if (const size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
        const TextPosition position = PositionOfOffset(text, bad);
        error = {position.line, position.column, -1, {}, {}, "不是UTF-8文本"};
        return false;
    }
    // cJSON reads up to a terminating zero, which a string_view does not promise.
    const std::string terminated(text);
    const char* end = nullptr;
    // The last argument demands that nothing but white space follows the document. On failure end
    // points to where parsing stopped, and its distance from the start becomes the position
    // reported.
    const JsonTree root(cJSON_ParseWithOpts(terminated.c_str(), &end, true));
    if (!root) {
        const size_t offset = end ? static_cast<size_t>(end - terminated.c_str()) : 0;
        const TextPosition position = PositionOfOffset(terminated, offset);
        error = {position.line, position.column, -1, {}, {}, "不是有效的JSON"};
        return false;
    }
    MessageSet read;
    read.messages.clear();
    // Gets the same copy that was parsed, so the positions it finds belong to this tree.
    if (!CSetReader(terminated, error).Read(root.get(), read)) return false;
    set = std::move(read);
    return true;
}

// Members appear in the file in the order they are added here.
std::string PrintMessageSet(const MessageSet& set) {
    const JsonTree root(cJSON_CreateObject());
    cJSON_AddStringToObject(root.get(), "format", std::string(SET_FORMAT_NAME).c_str());
    cJSON_AddNumberToObject(root.get(), "version", SET_FORMAT_VERSION);
    cJSON* server = cJSON_AddObjectToObject(root.get(), "server");
    cJSON_AddStringToObject(server, "host", set.host.c_str());
    cJSON_AddNumberToObject(server, "port", set.port);
    cJSON_AddStringToObject(root.get(), "encoding", std::string(WireEncodingName(set.encoding)).c_str());
    cJSON* messages = cJSON_AddArrayToObject(root.get(), "messages");
    // The array takes over each item, so freeing root frees them all.
    for (const StoredMessage& message : set.messages) cJSON_AddItemToArray(messages, PrintMessage(message));
    // cJSON_Print allocates the text and returns null when it cannot, which gives an empty result.
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(root.get()), &cJSON_free);
    return printed ? std::string(printed.get()) + "\n" : std::string();
}

bool ReadMessageSetFile(const std::string& path, MessageSet& set, SetFileError& error) {
    error = {};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error.problem = "无法打开文件 " + path;
        return false;
    }
    std::string text;
    char chunk[65536];
    // The last, short read puts the stream in a failed state but still delivers bytes, so gcount
    // decides too. A file of 150000 bytes comes in as 65536, 65536 and 18928.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
        // Tested per chunk, so an oversized file is given up at most one chunk past the limit.
        if (text.size() > MAX_SET_FILE_BYTES) {
            error.problem = "文件过大，消息集文件最多 64 MiB";
            return false;
        }
    }
    // Reaching the end also sets the fail state; bad alone means a real read error.
    if (file.bad()) {
        error.problem = "无法读取文件 " + path;
        return false;
    }
    return ParseMessageSet(text, set, error);
}

// path itself is touched only by the rename, so a write that fails halfway leaves the earlier file
// as it was.
bool WriteMessageSetFile(const std::string& path, const MessageSet& set, std::string& reason) {
    const std::string text = PrintMessageSet(set);
    // Beside the target, so the rename does not have to cross file systems.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The flush brings out errors such as a full disk that buffering would hide until the file
        // closes. The block then closes the file before it is renamed.
        if (!file || !file.flush()) {
            std::remove(temporary.c_str());
            reason = "无法写入文件 " + path;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        reason = "无法写入文件 " + path;
        return false;
    }
    return true;
}

}  // namespace jrv
