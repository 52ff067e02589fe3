// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The names the generated Lua gives the descriptors' enumerations; the Lua
// engine (jrv_engine.lua) compares against these.
#pragma once

#include <string_view>

#include "analyser/field_wording.h"
#include "analyser/listing_line.h"
#include "codec/message_descriptors.h"
#include "codec/packet_record.h"

namespace jrv {

std::string_view CodingName(FieldCoding coding);
std::string_view PresenceName(Presence presence);
std::string_view SizeRuleName(SizeRule size);
std::string_view CheckName(ValueCheck check);
std::string_view SlotName(FieldSlot slot);
std::string_view WordingName(Wording wording);
std::string_view StopName(ReadStop stop);
std::string_view LineKindName(LineKind kind);
std::string_view PartName(FieldPart part);

}  // namespace jrv
