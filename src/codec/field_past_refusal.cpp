/*
 * Finds a number in a parsed record, or, when parsing stopped at a refused value, reads it from
 * the raw bytes by walking the field list onward from that stop.
 */
#include "codec/field_past_refusal.h"

#include <algorithm>

#include "codec/field_readers.h"

namespace jrv {

bool ReadFieldPastRefusal(const PacketRecord& record, FieldList list, FieldId id, uint32_t& value) {
    value = 0;
    if (const RecordField* field = FindRecordField(record, id)) {
        value = field->number;
        return true;
    }
    const StopPoint& stop = record.stop;
    // Other stops give no usable position: the refused value's bytes must all be present for first
    // and end to bound it.
    if ((stop.kind != ReadStop::WRONG && stop.kind != ReadStop::NOT_NAME) || stop.part != FieldPart::VALUE) return false;
    const auto* at = std::find_if(list.begin(), list.end(), [&](const FieldSpec& entry) { return entry.id == stop.field; });
    if (at == list.end()) return false;
    PacketBuffer view = MakePacketView(record.bytes);
    if (at->id == id) {
        view.readPos = stop.first;
        return ReadNumberField(view, *at, value) == 0;
    }
    view.readPos = stop.end;
    // A field whose size depends on its content ends the walk, since the place of what follows is
    // then unknown.
    for (++at; at != list.end(); ++at) {
        if (at->id == id) return ReadNumberField(view, *at, value) == 0;
        const bool fixed = at->coding != FieldCoding::STRING && at->coding != FieldCoding::RAW &&
                           at->coding != FieldCoding::LENGTH;
        if (!fixed || RemainingBytes(view) < at->Width()) return false;
        view.readPos += at->Width();
    }
    return false;
}

}  // namespace jrv
