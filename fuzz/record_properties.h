// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Properties every packet record has, whatever the packet: shared by the
// analyser and encode targets.
#pragma once

#include <cstdint>
#include <span>

#include "codec/packet_record.h"
#include "fuzz_check.h"

namespace jrv::fuzz {

// The fields follow each other from byte 0 without a gap and stay inside the
// packet; reading stops where the last field ended (a missing field may have
// consumed bytes of its own), and a record read to the end covers the packet.
inline void CheckRecord(std::span<const uint8_t> packet, const PacketRecord& record) {
    FUZZ_CHECK(record.bytes.data() == packet.data() && record.bytes.size() == packet.size());
    uint32_t next = 0;
    for (const RecordField& field : record.fields) {
        FUZZ_CHECK(field.first == next && field.first <= field.end && field.end <= packet.size());
        next = field.end;
    }
    FUZZ_CHECK(record.stop.first == next || record.stop.kind == ReadStop::NOT_NAME);
    FUZZ_CHECK(record.stop.first <= record.stop.end && record.stop.end <= packet.size());
    if (record.ReadToEnd()) FUZZ_CHECK(next == packet.size());
    if (record.stop.kind == ReadStop::LEFTOVER) FUZZ_CHECK(record.stop.end == packet.size() && next < packet.size());
    if (record.hasDeviceId) {
        FUZZ_CHECK(record.deviceId.data() >= packet.data() &&
                   record.deviceId.data() + record.deviceId.size() <= packet.data() + packet.size());
    }
}

}  // namespace jrv::fuzz
