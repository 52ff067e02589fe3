// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading one fixed field of a message past a value the record refuses. Some
// readers want a single field and take values the record does not (a return
// code outside the table, a connect with another protocol name); they read it
// where its message descriptor places it.
#pragma once

#include <cstdint>
#include <span>

#include "codec/message_descriptors.h"
#include "codec/packet_record.h"

namespace jrv {

// The number field id as the record read it; else, when reading stopped at a
// field of list whose bytes are all there (WRONG, NOT_NAME), the field read at
// its place from there, as long as only fixed-width fields present whatever the
// flags lie between. False when the field is not there.
bool ReadFieldPastRefusal(const PacketRecord& record, std::span<const MessageField> list, FieldId id, uint32_t& value);

}  // namespace jrv
