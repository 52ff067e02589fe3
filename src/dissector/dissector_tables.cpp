// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "dissector/dissector_tables.h"

#include <cjson/cJSON.h>

#include <span>
#include <vector>

#include "analyser/field_wording.h"
#include "analyser/key_field.h"
#include "analyser/packet_analyser.h"
#include "codec/field_readers.h"
#include "codec/frame_length.h"
#include "codec/message_catalogue.h"
#include "codec/message_descriptors.h"
#include "codec/wire_text.h"
#include "payload/json_forms.h"
#include "dissector/descriptor_names.h"
#include "dissector/listing_probes.h"
#include "dissector/lua_text.h"

namespace jrv {
namespace {

constexpr size_t FIELD_ID_COUNT = static_cast<size_t>(FieldId::BODY) + 1;

// The dissector's own texts: a packet longer than the preference allows, and
// the bytes of a direction after its cutting ended.
constexpr std::string_view OVERSIZE_TEXT = "数据包长度超过上限";
constexpr std::string_view UNCUT_TEXT = "此方向此后不再切分";

template <class Visit>
void EveryFieldList(Visit visit) {
    visit(std::span<const MessageField>(PACKET_HEAD_FIELDS));
    for (const MessageDescriptor& message : MESSAGE_DESCRIPTORS) visit(message.fields);
    for (const SaveFormDescriptor& form : SAVE_FORMS) visit(form.fields);
}

// The descriptor entry of a field id (a field has one name and coding wherever it appears).
const MessageField* FindEntry(FieldId id) {
    const MessageField* found = nullptr;
    EveryFieldList([&](std::span<const MessageField> fields) {
        for (const MessageField& field : fields)
            if (found == nullptr && field.shape.id == id) found = &field;
    });
    return found;
}

void AppendEntry(std::string& out, const MessageField& field) {
    LuaTable entry(out);
    entry.Number("id", static_cast<int>(field.shape.id))
        .Text("presence", PresenceName(field.presence))
        .Number("condition", field.condition)
        .Number("group", field.group)
        .Text("size", SizeRuleName(field.size))
        .Number("fixed", field.fixedSize)
        .Text("check", CheckName(field.check))
        .Number("low", field.low)
        .Number("high", field.high)
        .Text("slot", SlotName(field.slot));
}

void AppendEntries(std::string& out, std::span<const MessageField> fields) {
    LuaTable list(out);
    for (const MessageField& field : fields) AppendEntry(list.Index(&field - fields.data() + 1), field);
}

void AppendFields(LuaTable& t) {
    LuaTable fields(t.Key("fields"));
    for (size_t i = 0; i < FIELD_ID_COUNT; ++i) {
        const auto id = static_cast<FieldId>(i);
        const MessageField* entry = FindEntry(id);
        if (entry == nullptr) continue;
        LuaTable field(fields.Index(static_cast<int64_t>(i)));
        field.Text("name", entry->name)
            .Text("coding", CodingName(entry->shape.coding))
            .Number("width", entry->shape.Width())
            .Text("wording", WordingName(FieldWording(id)))
            .Text("label", FieldLabel(id, FieldPart::VALUE))
            .Text("length_label", FieldLabel(id, FieldPart::LENGTH));
    }
}

void AppendMessages(LuaTable& t) {
    AppendEntries(t.Key("head"), PACKET_HEAD_FIELDS);
    {
        LuaTable messages(t.Key("messages"));
        for (const MessageDescriptor& message : MESSAGE_DESCRIPTORS) {
            LuaTable entry(messages.Index(message.type));
            const MessageTypeInfo* info = FindMessageType(message.type);
            entry.Text("name", message.name).Flag("save_form", message.saveForm).Flag("device", info->sentByDevice);
            AppendEntries(entry.Key("fields"), message.fields);
            LuaTable keys(entry.Key("key"));
            // What the Info column names a packet by, as the window's summaries do.
            const std::vector<FieldId> ids = KeyFields(message);
            for (size_t k = 0; k < ids.size(); ++k)
                keys.Index(static_cast<int64_t>(k + 1)) += std::to_string(static_cast<int>(ids[k]));
        }
    }
    LuaTable forms(t.Key("forms"));
    for (const SaveFormDescriptor& form : SAVE_FORMS) {
        LuaTable entry(forms.Index(form.dataType));
        entry.Text("name", form.name).Flag("json", JsonValidatorForType(form.dataType) != nullptr);
        AppendEntries(entry.Key("fields"), form.fields);
    }
}

// The values a table-worded field can hold once read: what its check lets through.
std::vector<uint32_t> ReadableValues(const MessageField& field) {
    std::vector<uint32_t> values;
    if (field.shape.id == FieldId::TYPE) {
        for (const MessageDescriptor& message : MESSAGE_DESCRIPTORS) values.push_back(message.type);
        return values;
    }
    switch (field.check) {
        case ValueCheck::RANGE:
            for (uint32_t v = field.low; v <= field.high; ++v) values.push_back(v);
            break;
        case ValueCheck::EITHER: values = {field.low, field.high}; break;
        default:
            for (uint32_t v = 0; v <= 0xFF; ++v) values.push_back(v);
    }
    return values;
}

// Each table-worded field's texts, as the listing words each value.
void AppendValueTexts(LuaTable& t) {
    LuaTable tables(t.Key("values"));
    for (size_t i = 0; i < FIELD_ID_COUNT; ++i) {
        const auto id = static_cast<FieldId>(i);
        const MessageField* entry = FindEntry(id);
        if (entry == nullptr || FieldWording(id) != Wording::TABLE) continue;
        LuaTable texts(tables.Index(static_cast<int64_t>(i)));
        for (const uint32_t value : ReadableValues(*entry)) {
            PacketRecord record;
            const auto byte = static_cast<uint8_t>(value);
            record.flags = entry->slot == FieldSlot::KNOWN_SAVE_FLAGS ? FindSaveFlags(byte).flags : byte;
            const RecordField field{id, FieldPart::VALUE, 0, 0, value};
            AppendLuaString(texts.Index(value), FieldValueText(record, field, DEFAULT_WIRE_ENCODING));
        }
    }
}

// The line each stop ends a listing with, by stop, field and part.
void AppendStopLines(LuaTable& t) {
    LuaTable stops(t.Key("stops"));
    for (const ReadStop kind : {ReadStop::LEFTOVER, ReadStop::MISSING, ReadStop::WRONG, ReadStop::NOT_NAME}) {
        LuaTable byField(stops.Key(StopName(kind)));
        for (size_t i = 0; i < FIELD_ID_COUNT; ++i) {
            LuaTable byPart(byField.Index(static_cast<int64_t>(i)));
            for (const FieldPart part : {FieldPart::VALUE, FieldPart::LENGTH}) {
                ListingLine line;
                if (!StopLine({kind, static_cast<FieldId>(i), part, 0, 0}, line)) continue;
                LuaTable entry(byPart.Key(PartName(part)));
                entry.Text("kind", LineKindName(line.kind)).Text("label", line.label).Text("value", line.value);
            }
        }
    }
}

bool AppendWording(LuaTable& t, std::string& error) {
    ErrorTemplates e;
    std::vector<JsonFailure> failures;
    if (!ProbeErrorTemplates(e, error) || !ProbeJsonFailures(failures, error)) return false;
    {
        LuaTable errors(t.Key("errors"));
        errors.Text("missing_before", e.missingBefore)
            .Text("missing_after", e.missingAfter)
            .Text("must_be_before", e.mustBeBefore)
            .Text("must_be_middle", e.mustBeMiddle)
            .Text("must_be_after", e.mustBeAfter)
            .Text("wrong_before", e.wrongBefore)
            .Text("wrong_after", e.wrongAfter)
            .Text("leftover_before", e.leftoverBefore)
            .Text("leftover_after", e.leftoverAfter)
            .Text("hex_byte", e.hexByteFormat)
            .Text("oversize", OVERSIZE_TEXT)
            .Text("uncut", UNCUT_TEXT);
    }
    LuaTable json(t.Key("json"));
    for (const SaveFormDescriptor& form : SAVE_FORMS) {
        if (JsonValidatorForType(form.dataType) == nullptr) continue;
        LuaTable entry(json.Index(form.dataType));
        entry.Text("prefix", JsonFormPrefix(form.dataType));
        for (const JsonFailure& failure : failures)
            if (failure.dataType == form.dataType) entry.Text(failure.key, failure.detail);
    }
    return true;
}

void AppendConstants(LuaTable& t, WireEncoding encoding) {
    t.Number("port", JRV_DEFAULT_PORT)
        .Number("max_packet", static_cast<int64_t>(DEFAULT_MAX_PACKET))
        .Number("max_length_bytes", MAX_REMAINING_LENGTH_BYTES)
        .Number("connect_type", MSG_CONNECT)
        .Text("protocol_name", PROTOCOL_NAME)
        .Text("not_printed", NOT_PRINTED_TEXT)
        .Text("time_format", TIME_FORMAT)
        .Text("float_format", FLOAT_FORMAT)
        .Text("gbk_name", WireEncodingName(WireEncoding::GBK))
        .Text("utf8_name", WireEncodingName(WireEncoding::UTF8))
        .Flag("gbk_default", encoding == WireEncoding::GBK)
        .Number("time_base_year", PACKET_TIME_BASE_YEAR)
        .Number("json_text_id", static_cast<int>(FieldId::JSON_TEXT))
        .Number("json_nesting_limit", CJSON_NESTING_LIMIT);
    {
        LuaTable ranges(t.Key("time_ranges"));
        for (const ByteRange& range : PACKET_TIME_RANGES) {
            LuaTable each(ranges.Index(&range - PACKET_TIME_RANGES + 1));
            each.Number("low", range.low).Number("high", range.high);
        }
    }
    LuaTable known(t.Key("known_save_flags"));
    for (const SaveFlagsInfo& flags : SAVE_FLAGS) known.Index(flags.flags) += "true";
}

}  // namespace

bool AppendDissectorTables(std::string& out, std::string& error, WireEncoding encoding) {
    out += "local T = ";
    LuaTable t(out);
    AppendConstants(t, encoding);
    AppendFields(t);
    AppendMessages(t);
    AppendValueTexts(t);
    AppendStopLines(t);
    return AppendWording(t, error);
}

}  // namespace jrv
