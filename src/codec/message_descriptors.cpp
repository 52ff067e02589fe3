// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the reader and the builders take for granted of the descriptors,
// checked when the library is compiled.
#include "codec/message_descriptors.h"

#include <cstdint>

namespace jrv {
namespace {

template <class Visit>
constexpr bool EveryFieldList(Visit visit) {
    if (!visit(std::span<const MessageField>(PACKET_HEAD_FIELDS))) return false;
    for (const MessageDescriptor& message : MESSAGE_DESCRIPTORS)
        if (!visit(message.fields)) return false;
    for (const SaveFormDescriptor& form : SAVE_FORMS)
        if (!visit(form.fields)) return false;
    return true;
}

constexpr bool IsNumber(FieldCoding coding) {
    return coding == FieldCoding::BYTE || coding == FieldCoding::UINT16 || coding == FieldCoding::UINT32;
}

// A group lies within its list and holds no condition of its own; a field
// counted by another follows it, the nearest number field before being the count.
constexpr bool WellFormed(std::span<const MessageField> fields) {
    constexpr size_t NONE = SIZE_MAX;
    // An index, not a pointer: GCC's constant evaluation under the sanitizers
    // refuses comparing such a pointer.
    size_t lastNumber = NONE;
    for (size_t i = 0; i < fields.size(); ++i) {
        const MessageField& field = fields[i];
        if (field.group == 0 || i + field.group > fields.size()) return false;
        for (size_t k = 1; k < field.group; ++k)
            if (fields[i + k].presence != Presence::ALWAYS || fields[i + k].group != 1) return false;
        const bool counted = field.size == SizeRule::FIXED || field.size == SizeRule::COUNTED ||
                             field.presence == Presence::REPEATED;
        if (counted && (lastNumber == NONE || fields[lastNumber].shape.id != field.countedBy)) return false;
        if (field.presence == Presence::REPEATED && fields[lastNumber].slot != FieldSlot::ITEM_COUNT) return false;
        if (field.size != SizeRule::OWN && field.shape.coding != FieldCoding::RAW) return false;
        if (field.shape.coding == FieldCoding::RAW && field.size == SizeRule::OWN) return false;
        if (IsNumber(field.shape.coding)) lastNumber = i;
    }
    return true;
}

// A field id has one name and one coding wherever it appears, and a name one id.
constexpr bool NamedOnce() {
    return EveryFieldList([](std::span<const MessageField> fields) {
        for (const MessageField& field : fields) {
            const bool same = EveryFieldList([&](std::span<const MessageField> others) {
                for (const MessageField& other : others) {
                    if ((other.shape.id == field.shape.id) != (other.name == field.name)) return false;
                    if (other.shape.id == field.shape.id && other.shape.coding != field.shape.coding) return false;
                }
                return true;
            });
            if (!same) return false;
        }
        return true;
    });
}

static_assert(EveryFieldList(WellFormed));
static_assert(NamedOnce());

}  // namespace
}  // namespace jrv
