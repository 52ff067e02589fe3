// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/field_past_refusal.h"

#include <algorithm>

#include "codec/field_readers.h"

namespace jrv {

// Finds one number field even though the record stopped at a refused value. It takes the number
// from the record if it is there, and otherwise goes back to the raw bytes, starting at the stop
// point and stepping over fixed-width fields until it meets the wanted one.
bool ReadFieldPastRefusal(const PacketRecord& record, std::span<const MessageField> list, FieldId id, uint32_t& value) {
    value = 0;
    if (const RecordField* field = FindRecordField(record, id)) {
        value = field->number;
        return true;
    }
    const StopPoint& stop = record.stop;
    // Only these stops leave the refused value's bounds known, which the reads below start from.
    if ((stop.kind != ReadStop::WRONG && stop.kind != ReadStop::NOT_NAME) || stop.part != FieldPart::VALUE) return false;
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const MessageField& entry) { return entry.shape.id == stop.field; });
    if (at == list.end()) return false;
    PacketBuffer view = MakePacketView(record.bytes);
    if (at->shape.id == id) {
        // The refused field is itself the wanted one, so it is read again from its first byte.
        view.readPos = stop.first;
        return ReadNumberField(view, at->shape, value) == 0;
    }
    // Otherwise reading resumes just behind the refused value: with stop.end at 9 and a one-byte
    // field between, the wanted field is read at 10.
    view.readPos = stop.end;
    for (++at; at != list.end(); ++at) {
        // Where the fields between depend on the flags, the place is not known.
        if (at->presence != Presence::ALWAYS) return false;
        if (at->shape.id == id) return ReadNumberField(view, at->shape, value) == 0;
        const FieldCoding coding = at->shape.coding;
        const bool fixed = coding != FieldCoding::STRING && coding != FieldCoding::RAW && coding != FieldCoding::LENGTH;
        if (!fixed || RemainingBytes(view) < at->shape.Width()) return false;
        view.readPos += at->shape.Width();
    }
    return false;
}

}  // namespace jrv
