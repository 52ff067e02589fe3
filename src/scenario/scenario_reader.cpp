// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/scenario_reader.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "payload/encode_data_or_path.h"
#include "payload/json_tree.h"
#include "scenario/push_files.h"
#include "msgset/json_locate.h"
#include "server/server_texts.h"

namespace jrv {

namespace {

// Turns the JSON text of a scenario into a Scenario, or into a refusal that says where and why.
// ReadScenario sets up a Reading, whose Read parses the text with cJSON and walks the tree from
// the top object down through each rule's match and action. A step that finds a fault stores it
// through Refuse and gives false, which its callers pass straight up, so the first fault found is
// the one reported. Values go into a local Scenario that replaces the caller's only after the
// whole text was accepted. Names are looked up in the two tables below, and ActionKindName reads
// the second one backwards.
constexpr int64_t MAX_MS = int64_t{24} * 3600 * 1000;
constexpr std::string_view PUSH_FILE_OUTSIDE_TEXT =
    "not within the scenario's folder (an absolute path, \"..\" or a link out of it): read only with --allow-files";

struct TypeName {
    std::string_view name;
    uint8_t type;
};
// The five a device sends: the only ones a rule can answer.
constexpr std::array<TypeName, 5> TYPE_NAMES = {{
    {"connect", MSG_CONNECT},
    {"pushData", MSG_PUSH_DATA},
    {"saveData", MSG_SAVE_DATA},
    {"commandResponse", MSG_CMD_RESP},
    {"ping", MSG_PING},
}};

// The fields an action of one kind may have. Action checks a member against the list of its own
// kind, so "gapMs" is known for pieces and refused for delay.
struct KindFields {
    std::string_view name;
    ActionKind kind;
    std::array<std::string_view, 5> fields;  // besides "kind"; empty ends the list
};
// Serves both directions: Action finds the kind by name, ActionKindName the name by kind. A new
// kind needs an entry here, a case in Action's switch and its name in the refusal text there,
// which lists the kinds by hand.
constexpr std::array<KindFields, 9> ACTION_KINDS = {{
    {"code", ActionKind::CODE, {"code"}},
    {"delay", ActionKind::DELAY, {"ms", "maxMs"}},
    {"drop", ActionKind::DROP, {}},
    {"twice", ActionKind::TWICE, {}},
    {"pieces", ActionKind::PIECES, {"bytes", "gapMs"}},
    {"hex", ActionKind::HEX, {"hex"}},
    {"close", ActionKind::CLOSE, {"when", "reason"}},
    {"stopReading", ActionKind::STOP_READING, {"ms"}},
    {"push", ActionKind::PUSH, {"data", "file", "ms", "expectAnswerMs"}},
}};

// "rules[2].action.kind"
std::string JsonPathText(const JsonPath& path) {
    std::string text;
    for (const JsonStep& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            // No dot at the very start; an index is appended without one, so it sits directly
            // behind its key.
            if (!text.empty()) text += '.';
            text += *key;
        } else {
            text += '[' + std::to_string(std::get<size_t>(step)) + ']';
        }
    }
    return text;
}

// The state of one reading. The methods below return true to go on and false once the refusal is
// filled in; after a false the Scenario being filled is only partly set and must be thrown away.
class Reading {
public:
    Reading(std::string_view text, std::string_view baseDir, WireEncoding encoding, bool allowFiles)
        : text_(text), baseDir_(baseDir), encoding_(encoding), allowFiles_(allowFiles) {}

    ScenarioRefusal refusal;
    std::vector<std::string> filesOutside;  // push files read from outside the folder (allowed)

    // occurrence: of a field given more than once, the one at fault (from 0).
    bool Refuse(const JsonPath& path, std::string reason, size_t occurrence = 0) {
        // cJSON nodes carry no position in the text, so the place is looked up again from the
        // path.
        const TextPosition position = LocateJsonValue(text_, path, occurrence);
        refusal.line = position.line;
        refusal.column = position.column;
        refusal.field = JsonPathText(path);
        refusal.reason = std::move(reason);
        // The constant false lets a caller refuse and leave in one statement.
        return false;
    }

    // Checks the shape of an object before its values are read: members outside the allowed names
    // are refused, with upper and lower case told apart. Without it a misspelt optional field
    // would silently keep its default.
    bool Object(const cJSON* item, const JsonPath& path, std::initializer_list<std::string_view> allowed) {
        // Has to come before the loop: the elements of an array have no name, and the loop makes a
        // view of each child's name.
        if (!cJSON_IsObject(item)) return Refuse(path, "not an object");
        for (const cJSON* child = item->child; child != nullptr; child = child->next) {
            const std::string_view key = child->string;
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
                return Refuse(With(path, key), "unknown field");
            }
            if (!Unique(item, child, path)) return false;
        }
        return true;
    }

    // cJSON keeps both of a field given twice and reads the first: refused instead.
    bool Unique(const cJSON* object, const cJSON* member, const JsonPath& path) {
        // Counts the earlier members of the same name, which is also the occurrence to point at.
        // In {"ms": 1, "ms": 2} the first "ms" has 0 before it and passes, the second has 1 and is
        // refused at its own place.
        size_t before = 0;
        for (const cJSON* other = object->child; other != member; other = other->next) {
            if (std::string_view(other->string) == member->string) ++before;
        }
        return before == 0 || Refuse(With(path, member->string), "given twice", before);
    }

    // Absent: left as it was.
    bool Integer(const cJSON* object, const JsonPath& path, const char* key, int64_t low, int64_t high,
                 int64_t& value) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        if (item == nullptr) return true;
        // Judged by value, not spelling: 1e3 passes as 1000, 1.5 fails the floor test. The range
        // is tested on the double, before the cast, since casting a double that does not fit the
        // integer type is undefined. The bounds used here are small enough for a double to hold
        // exactly.
        if (!cJSON_IsNumber(item) || std::floor(item->valuedouble) != item->valuedouble ||
            item->valuedouble < static_cast<double>(low) || item->valuedouble > static_cast<double>(high)) {
            return Refuse(With(path, key),
                          "not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        }
        value = static_cast<int64_t>(item->valuedouble);
        return true;
    }

    // An absent field leaves the value alone, so callers put their default in first. An empty text
    // is accepted here; whether it will do is up to the caller.
    bool Text(const cJSON* object, const JsonPath& path, const char* key, std::string& value) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        if (item == nullptr) return true;
        if (!cJSON_IsString(item)) return Refuse(With(path, key), "not a text");
        value = item->valuestring;
        return true;
    }

    bool Read(Scenario& scenario) {
        const char* end = nullptr;
        // The last argument lets cJSON stop after the first value instead of demanding the end of
        // the text; what follows is checked below, so that it can be refused with its own reason
        // and position.
        const JsonTree root(cJSON_ParseWithLengthOpts(text_.data(), text_.size(), &end, false));
        // On a failed parse this is where cJSON gave up, and 0 if it gave no end.
        size_t offset = end != nullptr ? static_cast<size_t>(end - text_.data()) : 0;
        // After a good parse, the first character that is not white space, or npos when nothing is
        // left. For "{} x" the value ends at 2 and the offset becomes 3, where the refusal points;
        // "{}" and a newline gives npos and passes.
        if (root) offset = text_.find_first_not_of(" \t\r\n", offset);
        if (!root || offset != std::string_view::npos) {
            const TextPosition position = PositionOfOffset(text_, offset);
            refusal.line = position.line;
            refusal.column = position.column;
            refusal.reason = root ? "text after the JSON" : "not JSON";
            return false;
        }
        // The empty path stands for the whole text; a refusal on it has an empty field.
        const JsonPath top;
        if (!Object(root.get(), top, {"format", "name", "checks", "rules"})) return false;
        const cJSON* format = cJSON_GetObjectItemCaseSensitive(root.get(), "format");
        // Checked apart from the value because Integer lets an absent field pass. A missing field
        // has no place of its own, so the object that lacks it is named.
        if (format == nullptr) return Refuse(top, "no field format (the format version, " + std::to_string(SCENARIO_FORMAT) + ")");
        int64_t version = 0;
        // The lowest and highest value are the same, so just the one format version passes; the
        // number read is not needed further.
        if (!Integer(root.get(), top, "format", SCENARIO_FORMAT, SCENARIO_FORMAT, version)) return false;
        if (!Text(root.get(), top, "name", scenario.name)) return false;
        // Optional: without it, or without minBackoffMs in it, the default of ConformanceSettings
        // stays.
        if (const cJSON* checks = cJSON_GetObjectItemCaseSensitive(root.get(), "checks")) {
            const JsonPath path = With(top, "checks");
            if (!Object(checks, path, {"minBackoffMs"})) return false;
            if (!Integer(checks, path, "minBackoffMs", 0, MAX_MS, scenario.checks.minBackoffMs)) return false;
        }
        const cJSON* rules = cJSON_GetObjectItemCaseSensitive(root.get(), "rules");
        const JsonPath rulesPath = With(top, "rules");
        // The list must be there but may be empty; the scenario then has no rules.
        if (rules == nullptr) return Refuse(top, "no field rules");
        if (!cJSON_IsArray(rules)) return Refuse(rulesPath, "not a list");
        size_t index = 0;
        for (const cJSON* item = rules->child; item != nullptr; item = item->next, ++index) {
            JsonPath path = rulesPath;
            path.emplace_back(index);
            ScenarioRule rule;
            // The name until the file gives one. It counts from 1 while paths count from 0: the
            // rule at rules[0] is "#1".
            rule.name = "#";
            rule.name += std::to_string(index + 1);
            if (!Rule(item, path, rule)) return false;
            scenario.rules.push_back(std::move(rule));
        }
        return true;
    }

private:
    // Takes the path by value and extends the copy, so the caller's path stays usable for the next
    // field.
    static JsonPath With(JsonPath path, std::string_view key) {
        path.emplace_back(std::string(key));
        return path;
    }

    bool Rule(const cJSON* item, const JsonPath& path, ScenarioRule& rule) {
        if (!Object(item, path, {"name", "match", "action"})) return false;
        if (!Text(item, path, "name", rule.name)) return false;
        // Read before the action, because kind code is checked against the message type found
        // here. Without a match the defaults of RuleMatch stay, which fit any packet.
        if (const cJSON* match = cJSON_GetObjectItemCaseSensitive(item, "match")) {
            if (!Match(match, With(path, "match"), rule.match)) return false;
        }
        const cJSON* action = cJSON_GetObjectItemCaseSensitive(item, "action");
        if (action == nullptr) return Refuse(path, "no field action");
        return Action(action, With(path, "action"), rule.match, rule.action);
    }

    bool Match(const cJSON* item, const JsonPath& path, RuleMatch& match) {
        if (!Object(item, path, {"type", "deviceId", "nth", "every", "count", "fromMs", "toMs"})) return false;
        std::string type;
        if (!Text(item, path, "type", type)) return false;
        // An empty type counts as none given and leaves ANY_TYPE.
        if (!type.empty()) {
            const auto found = std::find_if(TYPE_NAMES.begin(), TYPE_NAMES.end(),
                                            [&](const TypeName& each) { return each.name == type; });
            if (found == TYPE_NAMES.end()) {
                return Refuse(With(path, "type"), "not one of connect, pushData, saveData, commandResponse, ping");
            }
            match.messageType = found->type;
        }
        if (!Text(item, path, "deviceId", match.deviceGlob)) return false;
        // 0 stays when the field is absent and means no condition. A written 0 is refused by the
        // lower bound, and the upper bound makes the casts below lossless.
        int64_t nth = 0, every = 0;
        if (!Integer(item, path, "nth", 1, UINT32_MAX, nth) || !Integer(item, path, "every", 1, UINT32_MAX, every)) {
            return false;
        }
        match.nth = static_cast<uint32_t>(nth);
        match.every = static_cast<uint32_t>(every);
        // The default depends on the type, so the type must be read first. With type ping, nth 3
        // is the device's third ping; with no type, nth 3 is its third packet of whatever type.
        std::string count = match.messageType == ANY_TYPE ? "device" : "type";
        if (!Text(item, path, "count", count)) return false;
        if (count != "device" && count != "type") return Refuse(With(path, "count"), "not device or type");
        match.scope = count == "device" ? CountScope::DEVICE : CountScope::TYPE;
        if (!Integer(item, path, "fromMs", 0, MAX_MS, match.fromMs) ||
            !Integer(item, path, "toMs", 0, MAX_MS, match.toMs)) {
            return false;
        }
        // The window includes fromMs and excludes toMs, so 5000 to 5000 could match no packet.
        // With toMs absent the window is open and there is nothing to compare.
        if (match.toMs != NO_LIMIT && match.toMs <= match.fromMs) return Refuse(With(path, "toMs"), "not after fromMs");
        return true;
    }

    // Checks its members itself instead of through Object, since the names allowed depend on the
    // kind, which has to be known first.
    bool Action(const cJSON* item, const JsonPath& path, const RuleMatch& match, RuleAction& action) {
        if (!cJSON_IsObject(item)) return Refuse(path, "not an object");
        std::string kindName;
        if (!Text(item, path, "kind", kindName)) return false;
        const auto kind = std::find_if(ACTION_KINDS.begin(), ACTION_KINDS.end(),
                                       [&](const KindFields& each) { return each.name == kindName; });
        if (kind == ACTION_KINDS.end()) {
            // With the kind absent or empty the refusal points at the action, otherwise at the
            // kind's value.
            return Refuse(kindName.empty() ? path : With(path, "kind"),
                          "kind is not one of code, delay, drop, twice, pieces, hex, close, stopReading, push");
        }
        for (const cJSON* child = item->child; child != nullptr; child = child->next) {
            const std::string_view key = child->string;
            if (key != "kind" && std::find(kind->fields.begin(), kind->fields.end(), key) == kind->fields.end()) {
                return Refuse(With(path, key), "unknown field for kind " + std::string(kind->name));
            }
            if (!Unique(item, child, path)) return false;
        }
        action.kind = kind->kind;
        switch (action.kind) {
            case ActionKind::CODE: {
                // The type decides the range: 1 to 9 for a connect return code, 1 to 255 for a
                // save result. A rule without a type is refused too, as it could not tell which
                // range holds.
                const bool connect = match.messageType == MSG_CONNECT;
                if (!connect && match.messageType != MSG_SAVE_DATA) {
                    return Refuse(path, "kind code needs match.type connect or saveData");
                }
                // Lies outside both ranges, so it still being there means the field was absent.
                int64_t code = -1;
                if (!Integer(item, path, "code", 1, connect ? 9 : 255, code)) return false;
                if (code < 0) return Refuse(path, "no field code");
                action.code = static_cast<uint8_t>(code);
                return true;
            }
            case ActionKind::DELAY:
                if (!Integer(item, path, "ms", 0, MAX_MS, action.ms) ||
                    !Integer(item, path, "maxMs", 0, MAX_MS, action.maxMs)) {
                    return false;
                }
                // Also compares with the default ms of 0. Equal values are fine; a smaller maxMs
                // would break the precondition of the random distribution that draws the delay.
                if (action.maxMs != NO_LIMIT && action.maxMs < action.ms) {
                    return Refuse(With(path, "maxMs"), "less than ms");
                }
                return true;
            case ActionKind::PIECES: {
                int64_t bytes = 1;
                // At least 1, because the run steps through the answer by this size and a step of
                // 0 would never reach the end.
                if (!Integer(item, path, "bytes", 1, int64_t{1} << 24, bytes) ||
                    !Integer(item, path, "gapMs", 0, MAX_MS, action.gapMs)) {
                    return false;
                }
                action.pieceBytes = static_cast<size_t>(bytes);
                return true;
            }
            case ActionKind::HEX: {
                std::string hex;
                if (!Text(item, path, "hex", hex)) return false;
                // An absent field leaves hex empty and is refused in the same way, so an accepted
                // HEX action has at least one byte.
                if (!HexTextToBytes(hex, action.bytes) || action.bytes.empty()) {
                    return Refuse(With(path, "hex"), "not pairs of hexadecimal digits");
                }
                return true;
            }
            case ActionKind::CLOSE: {
                // The defaults: close after the answer, and with no close message.
                std::string when = "after";
                int64_t reason = 0;
                if (!Text(item, path, "when", when) || !Integer(item, path, "reason", 0, 255, reason)) return false;
                if (when != "before" && when != "after") return Refuse(With(path, "when"), "not before or after");
                action.closeBefore = when == "before";
                action.closeReason = static_cast<uint8_t>(reason);
                return true;
            }
            case ActionKind::STOP_READING:
                return Integer(item, path, "ms", 0, MAX_MS, action.ms);
            case ActionKind::PUSH:
                return Push(item, path, action);
            case ActionKind::DROP:
            case ActionKind::TWICE:
                return true;
        }
        return true;
    }

    bool Push(const cJSON* item, const JsonPath& path, RuleAction& action) {
        std::string data, file;
        if (!Text(item, path, "data", data) || !Text(item, path, "file", file)) return false;
        if (!Integer(item, path, "ms", 0, MAX_MS, action.ms) ||
            !Integer(item, path, "expectAnswerMs", 0, MAX_MS, action.expectAnswerMs)) {
            return false;
        }
        // True when both are given and when neither is; an empty text counts as not given.
        if (data.empty() == file.empty()) return Refuse(path, "give either data or file, not empty");
        if (!file.empty()) {
            // The place is judged before the file is opened, so a file outside the folder is not
            // read unless allowed.
            const PushFilePlace place = PlacePushFile(baseDir_, file);
            if (!place.inside && !allowFiles_) return Refuse(With(path, "file"), std::string(PUSH_FILE_OUTSIDE_TEXT));
            // The bytes are taken now, once. A later change to the file does not alter what the
            // scenario pushes, and a missing file shows up before the run. They are used as they
            // are, without the conversion that data gets.
            switch (ReadDataFile(place.path, MAX_COMMAND_FILE, action.bytes)) {
                case DataFileRead::NOT_A_FILE:
                    return Refuse(With(path, "file"), "no file that can be read");
                case DataFileRead::TOO_LONG:
                    return Refuse(With(path, "file"), std::string(PUSH_FILE_TOO_LARGE_TEXT));
                case DataFileRead::READ:
                    break;
            }
            if (action.bytes.empty()) return Refuse(With(path, "file"), "an empty file");
            // Noted only after the file was read and found not empty, and as written in the
            // scenario.
            if (!place.inside) filesOutside.push_back(file);
            return true;
        }
        // Asked before the conversion so that the refusal can name the character.
        if (const size_t at = FindUnwritable(data, encoding_); at != std::string::npos) {
            return Refuse(With(path, "data"), CharacterName(std::string_view(data).substr(at)) +
                                                  " cannot be written in " + std::string(WireEncodingName(encoding_)));
        }
        const std::string wire = ToWireText(data, encoding_);
        // Measured after the conversion, because the limit is for the bytes sent and their number
        // depends on the encoding.
        if (wire.size() > MAX_COMMAND_FILE) return Refuse(With(path, "data"), std::string(PUSH_FILE_TOO_LARGE_TEXT));
        action.bytes.assign(wire.begin(), wire.end());
        return true;
    }

    // Only a view: the text given to the constructor must outlive this object. The folder is
    // copied.
    std::string_view text_;
    std::string baseDir_;
    WireEncoding encoding_;
    bool allowFiles_;
};

}  // namespace

const char* ActionKindName(ActionKind kind) {
    for (const KindFields& each : ACTION_KINDS) {
        // The names in the table are string literals, so data() ends in a NUL and stays valid for
        // good.
        if (each.kind == kind) return each.name.data();
    }
    return "?";
}

ScenarioRefusal ReadScenario(std::string_view text, std::string_view baseDir, Scenario& scenario,
                             WireEncoding encoding, bool allowFiles) {
    Reading reading(text, baseDir, encoding, allowFiles);
    // Filled in place of the caller's scenario, which therefore keeps its old content on a
    // refusal.
    Scenario read;
    if (!reading.Read(read)) return reading.refusal;
    read.filesOutside = std::move(reading.filesOutside);
    scenario = std::move(read);
    return {};
}

ScenarioRefusal ReadScenarioFile(const std::string& path, Scenario& scenario, WireEncoding encoding,
                                 bool allowFiles) {
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A failed open sets the fail bit without the end-of-file bit. An empty file that did open
    // goes on and is refused by the parser as not JSON.
    if (!file && !file.eof()) {
        ScenarioRefusal refusal;
        refusal.line = 1;
        refusal.column = 1;
        refusal.reason = "cannot be read";
        return refusal;
    }
    const size_t slash = path.rfind('/');
    // "a/b.json" gives "a" and "b.json" gives ".". "/b.json" gives an empty text here, which the
    // call below turns into "/".
    const std::string baseDir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return ReadScenario(content, baseDir.empty() ? "/" : baseDir, scenario, encoding, allowFiles);
}

std::string RefusalText(std::string_view file, const ScenarioRefusal& refusal) {
    std::string text(file);
    text.append(":").append(std::to_string(refusal.line)).append(":").append(std::to_string(refusal.column));
    text.append(": ");
    // Empty when the refusal is about the whole text; the reason then follows the position
    // directly.
    if (!refusal.field.empty()) text.append(refusal.field).append(": ");
    text.append(refusal.reason);
    return text;
}

}  // namespace jrv
