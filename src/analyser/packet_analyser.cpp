// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The analysis entries: the packet is read into its record, then every field
// read becomes a line and where reading stopped becomes the last one.
#include "analyser/packet_analyser.h"

#include "analyser/device_analysis.h"
#include "analyser/field_wording.h"
#include "codec/message_catalogue.h"
#include "payload/json_forms.h"

namespace jrv {
namespace {

// The offsets are passed in from the record, so no mark or read position is involved here.
void AddLine(std::vector<ListingLine>& lines, uint32_t first, uint32_t end, LineKind kind, std::string label,
             std::string value = {}) {
    lines.push_back({first, end, kind, std::move(label), std::move(value)});
}

bool IsJsonText(const RecordField& field) { return field.id == FieldId::JSON_TEXT && field.part == FieldPart::VALUE; }

}  // namespace

// The detail of a rejected JSON text begins with its form's name.
std::string_view JsonFormPrefix(uint8_t dataType) {
    // Any type other than the first two forms gets the third prefix, so call this only for a data
    // type that carries JSON.
    switch (dataType) {
        case SAVE_JSON_FORM1: return "json格式1--";
        case SAVE_JSON_FORM2: return "json格式2--";
        default: return "json格式3--";
    }
}

bool StopLine(const StopPoint& stop, ListingLine& line) {
    line = {stop.first, stop.end, LineKind::VALUE, {}, {}};
    switch (stop.kind) {
        case ReadStop::COMPLETE:
        case ReadStop::REFUSAL: return false;
        case ReadStop::LEFTOVER: line.kind = LineKind::LEFTOVER; return true;
        case ReadStop::WRONG:
            line.kind = LineKind::WRONG;
            line.label = FieldLabel(stop.field);
            return true;
        case ReadStop::NOT_NAME:
            line.kind = LineKind::MUST_BE;
            line.label = FieldLabel(stop.field);
            line.value = PROTOCOL_NAME;
            return true;
        case ReadStop::MISSING: break;
    }
    // The two ends of the save-data response are worded as values, not as errors.
    if (stop.field == FieldId::ACK_NUMBER) {
        line.label = FieldLabel(stop.field);
        line.value = "错误";
    } else if (stop.field == FieldId::ACK_RESULT) {
        line.label = FieldLabel(stop.field);
        line.value = SAVE_ACK_FAILURE_TEXT;
    } else {
        line.kind = LineKind::MISSING;
        line.label = MissingLabel(stop.field, stop.part);
    }
    return true;
}

uint8_t AnnotateRecord(const PacketRecord& record, std::vector<ListingLine>& lines, WireEncoding encoding) {
    lines.clear();
    lines.reserve(record.fields.size() + 1);
    for (const RecordField& field : record.fields) {
        std::string value = FieldValueText(record, field, encoding);
        if (IsJsonText(field)) {
            // The text is decoded from the wire encoding, then validated.
            std::string detail;
            const uint8_t code = JsonValidatorForType(record.dataType)(value, detail);
            if (code != JSON_FORM_VALID) {
                AddLine(lines, field.first, field.end, LineKind::WRONG, FieldLabel(field.id),
                        std::string(JsonFormPrefix(record.dataType)) + detail);
                return code;
            }
        }
        AddLine(lines, field.first, field.end, LineKind::VALUE, FieldLabel(field.id, field.part), std::move(value));
    }
    ListingLine stopLine;
    if (StopLine(record.stop, stopLine)) lines.push_back(std::move(stopLine));
    return StopResultCode(record);
}

// Gives the code AnnotateRecord would, without building lines. The two must keep the same order,
// JSON check first and stop code second, or the listing and the code would disagree on a packet
// that fails both.
uint8_t RecordResultCode(const PacketRecord& record, WireEncoding encoding) {
    for (const RecordField& field : record.fields) {
        if (!IsJsonText(field)) continue;
        std::string detail;
        const uint8_t code = JsonValidatorForType(record.dataType)(FieldValueText(record, field, encoding), detail);
        if (code != JSON_FORM_VALID) return code;
    }
    return StopResultCode(record);
}

int AnalysePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines, WireEncoding encoding) {
    PacketRecord record;
    ReadPacket(packet, record, PacketSide::ANY);
    // Narrows the result code to 0 or -1; the failing step can then be told only from the lines.
    return AnnotateRecord(record, lines, encoding) == RESULT_SUCCESS ? 0 : -1;
}

void AnalysePacket(std::span<const uint8_t> packet, std::string& listing, WireEncoding encoding) {
    std::vector<ListingLine> lines;
    // The result is dropped because the listing is rendered for faulty packets too, with the fault
    // worded in it.
    AnalysePacketLines(packet, lines, encoding);
    RenderListing(packet, lines, listing);
}

// The record borrows the packet's bytes, so packet must outlive it; the lines own their strings
// and do not depend on either.
uint8_t AnalyseDeviceRecord(std::span<const uint8_t> packet, PacketRecord& record, std::vector<ListingLine>& lines,
                            WireEncoding encoding) {
    ReadPacket(packet, record, PacketSide::DEVICE);
    return AnnotateRecord(record, lines, encoding);
}

// Does not look at how reading ended, so a packet that failed later still yields the fields read
// before the fault.
DeviceFields ShownDeviceFields(const PacketRecord& record, WireEncoding encoding) {
    DeviceFields fields;
    fields.messageType = record.messageType;
    if (record.messageType == MSG_CONNECT && record.hasDeviceId) {
        fields.connectDeviceId = ShownText(record.deviceId, encoding);
    }
    if (record.messageType == MSG_SAVE_DATA) {
        // The number is optional in the record, so a message number of 0 gives "0" and an absent
        // one leaves the text empty.
        if (record.messageNumber) fields.saveMessageNumber = std::to_string(*record.messageNumber);
        if (record.hasDeviceId) fields.saveDeviceId = ShownText(record.deviceId, encoding);
    }
    return fields;
}

uint8_t AnalyseDevicePacketLines(std::span<const uint8_t> packet, std::vector<ListingLine>& lines,
                                 DeviceFields& fields, WireEncoding encoding) {
    PacketRecord record;
    const uint8_t result = AnalyseDeviceRecord(packet, record, lines, encoding);
    // Filled whatever the result is, which also clears values left in fields from an earlier
    // packet.
    fields = ShownDeviceFields(record, encoding);
    return result;
}

uint8_t AnalyseDevicePacket(std::span<const uint8_t> packet, std::string& listing, PacketRecord& record,
                            WireEncoding encoding) {
    std::vector<ListingLine> lines;
    const uint8_t result = AnalyseDeviceRecord(packet, record, lines, encoding);
    // Rendering needs the packet again, as the lines hold only offsets and not the bytes.
    RenderListing(packet, lines, listing);
    return result;
}

uint8_t AnalyseDevicePacket(std::span<const uint8_t> packet, std::string& listing, DeviceFields& fields,
                            WireEncoding encoding) {
    PacketRecord record;
    // Passing a PacketRecord selects the overload above, so this does not call itself.
    const uint8_t result = AnalyseDevicePacket(packet, listing, record, encoding);
    fields = ShownDeviceFields(record, encoding);
    return result;
}

}  // namespace jrv
