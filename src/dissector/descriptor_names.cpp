// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "dissector/descriptor_names.h"

namespace jrv {

// Turns values of the descriptor, record and listing enumerations into text spelled exactly like
// their enumerators. Each method stands alone and keeps no state, and the views point at string
// literals, so they stay valid for the whole run. The Lua engine compares against these strings,
// so a changed spelling has to change there too.
std::string_view CodingName(FieldCoding coding) {
    // With no default label, a compiler that warns about unhandled enumerators can point out a new
    // one that has no name yet.
    switch (coding) {
        case FieldCoding::BYTE: return "BYTE";
        case FieldCoding::UINT16: return "UINT16";
        case FieldCoding::UINT32: return "UINT32";
        case FieldCoding::STRING: return "STRING";
        case FieldCoding::TIME: return "TIME";
        case FieldCoding::FLOAT: return "FLOAT";
        case FieldCoding::RAW: return "RAW";
        case FieldCoding::LENGTH: return "LENGTH";
    }
    // Reached only by a value that matches no case, such as an integer cast to the type; returning
    // here keeps control from running off the end of the method.
    return "";
}

std::string_view PresenceName(Presence presence) {
    // Cases match by enumerator, not by position, so reordering the enumeration leaves the names
    // as they are.
    switch (presence) {
        case Presence::ALWAYS: return "ALWAYS";
        case Presence::FLAG_BIT: return "FLAG_BIT";
        case Presence::FLAGS_ARE: return "FLAGS_ARE";
        case Presence::BODY_GIVEN: return "BODY_GIVEN";
        case Presence::BODY_OR_END: return "BODY_OR_END";
        case Presence::REPEATED: return "REPEATED";
    }
    return "";
}

std::string_view SizeRuleName(SizeRule size) {
    switch (size) {
        case SizeRule::OWN: return "OWN";
        case SizeRule::FIXED: return "FIXED";
        case SizeRule::COUNTED: return "COUNTED";
        case SizeRule::TO_END: return "TO_END";
    }
    return "";
}

std::string_view CheckName(ValueCheck check) {
    switch (check) {
        case ValueCheck::ANY: return "ANY";
        case ValueCheck::PROTOCOL_NAME: return "PROTOCOL_NAME";
        case ValueCheck::RANGE: return "RANGE";
        case ValueCheck::EITHER: return "EITHER";
        case ValueCheck::ZERO_OR_REFUSAL: return "ZERO_OR_REFUSAL";
    }
    return "";
}

// NONE comes back as a word of its own, so an empty result still means that no case matched. Some
// names recur in other methods, such as TIME in CodingName and WordingName, so a string alone does
// not tell which enumeration it came from.
std::string_view SlotName(FieldSlot slot) {
    switch (slot) {
        case FieldSlot::NONE: return "NONE";
        case FieldSlot::FLAGS: return "FLAGS";
        case FieldSlot::KNOWN_SAVE_FLAGS: return "KNOWN_SAVE_FLAGS";
        case FieldSlot::DEVICE_ID: return "DEVICE_ID";
        case FieldSlot::SECRET: return "SECRET";
        case FieldSlot::USER_ID: return "USER_ID";
        case FieldSlot::MESSAGE_NUMBER: return "MESSAGE_NUMBER";
        case FieldSlot::DATA_TYPE: return "DATA_TYPE";
        case FieldSlot::CODE: return "CODE";
        case FieldSlot::TEXT: return "TEXT";
        case FieldSlot::PAYLOAD: return "PAYLOAD";
        case FieldSlot::TIME: return "TIME";
        case FieldSlot::BYTE_COUNT: return "BYTE_COUNT";
        case FieldSlot::ITEM_COUNT: return "ITEM_COUNT";
        case FieldSlot::CUSTOM_BYTES: return "CUSTOM_BYTES";
        case FieldSlot::BINARY_DATA: return "BINARY_DATA";
        case FieldSlot::POINT_STREAM: return "POINT_STREAM";
        case FieldSlot::POINT_VALUE: return "POINT_VALUE";
    }
    return "";
}

std::string_view WordingName(Wording wording) {
    switch (wording) {
        case Wording::NUMBER: return "NUMBER";
        case Wording::SIGNED_NUMBER: return "SIGNED_NUMBER";
        case Wording::TEXT: return "TEXT";
        case Wording::NOT_PRINTED: return "NOT_PRINTED";
        case Wording::TABLE: return "TABLE";
        case Wording::TIME: return "TIME";
        case Wording::FLOAT: return "FLOAT";
    }
    return "";
}

// Takes the kind of a record's StopPoint: a packet with bytes after its last field stops as
// ReadStop::LEFTOVER and gives "LEFTOVER".
std::string_view StopName(ReadStop stop) {
    switch (stop) {
        case ReadStop::COMPLETE: return "COMPLETE";
        case ReadStop::LEFTOVER: return "LEFTOVER";
        case ReadStop::MISSING: return "MISSING";
        case ReadStop::WRONG: return "WRONG";
        case ReadStop::NOT_NAME: return "NOT_NAME";
        case ReadStop::REFUSAL: return "REFUSAL";
    }
    return "";
}

// MISSING, WRONG and LEFTOVER are spelled as in StopName, but LineKind is a separate type, and a
// name added to one does not appear in the other.
std::string_view LineKindName(LineKind kind) {
    switch (kind) {
        case LineKind::VALUE: return "VALUE";
        case LineKind::MISSING: return "MISSING";
        case LineKind::MUST_BE: return "MUST_BE";
        case LineKind::WRONG: return "WRONG";
        case LineKind::LEFTOVER: return "LEFTOVER";
    }
    return "";
}

// Anything but LENGTH gives "VALUE", so this one never returns an empty name; a third FieldPart
// would be reported as "VALUE" until it is handled here.
std::string_view PartName(FieldPart part) { return part == FieldPart::LENGTH ? "LENGTH" : "VALUE"; }

}  // namespace jrv
