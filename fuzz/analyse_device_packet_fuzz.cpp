// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The device-side analysis of any bytes: the same line properties as the full
// analysis; for the five message types a device sends, the very lines of the
// full analysis, and a result code of 0 exactly when the full analysis finds no
// fault; every other type ends at its type line with code 4.
#include <span>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "codec/message_catalogue.h"
#include "fuzz_check.h"
#include "listing_properties.h"
#include "record_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> packet(data, size);
    for (auto encoding : {jrv::WireEncoding::GBK, jrv::WireEncoding::UTF8}) {
        std::vector<jrv::ListingLine> lines;
        jrv::DeviceFields fields{0x99, "stale", "1", "stale"};
        const uint8_t code = jrv::AnalyseDevicePacketLines(packet, lines, fields, encoding);
        jrv::fuzz::CheckLineStructure(packet, lines, code == jrv::RESULT_SUCCESS);
        // No message a device sends ends in a value worded as a failure.
        FUZZ_CHECK((code == jrv::RESULT_SUCCESS) == !lines.back().IsError());
        FUZZ_CHECK((code == jrv::RESULT_SUCCESS) == !lines.back().IsError());
        FUZZ_CHECK(fields.messageType == (size > 0 ? data[0] : 0));

        std::vector<jrv::ListingLine> full;
        const int fullResult = jrv::AnalysePacketLines(packet, full, encoding);
        const jrv::MessageTypeInfo* info = size > 0 ? jrv::FindMessageType(data[0]) : nullptr;
        if (size == 0) {
            FUZZ_CHECK(code == jrv::RESULT_TYPE_MISSING);
            FUZZ_CHECK(jrv::fuzz::LinesEqual(lines, full));
        } else if (info == nullptr || !info->sentByDevice) {
            FUZZ_CHECK(code == jrv::RESULT_TYPE_WRONG);
            FUZZ_CHECK(lines.size() == 1 && lines[0].kind == jrv::LineKind::WRONG && lines[0].end == 1);
        } else {
            FUZZ_CHECK(jrv::fuzz::LinesEqual(lines, full));
            FUZZ_CHECK((code == jrv::RESULT_SUCCESS) == (fullResult == 0));
            FUZZ_CHECK(code != jrv::RESULT_TYPE_MISSING && code != jrv::RESULT_TYPE_WRONG);
        }
        // Only the message that carries a field fills it.
        if (fields.messageType != jrv::MSG_CONNECT) FUZZ_CHECK(fields.connectDeviceId.empty());
        if (fields.messageType != jrv::MSG_SAVE_DATA)
            FUZZ_CHECK(fields.saveMessageNumber.empty() && fields.saveDeviceId.empty());
        if (!fields.saveMessageNumber.empty()) {
            FUZZ_CHECK(fields.saveMessageNumber.size() <= 5);
            FUZZ_CHECK(fields.saveMessageNumber.find_first_not_of("0123456789") == std::string::npos);
            FUZZ_CHECK(std::stoi(fields.saveMessageNumber) <= 65535);
        }

        // The fields are replaced, never merged with what they held.
        std::string listing;
        jrv::DeviceFields again{0x42, "old", "2", "old"};
        FUZZ_CHECK(jrv::AnalyseDevicePacket(packet, listing, again, encoding) == code);
        FUZZ_CHECK(again.messageType == fields.messageType && again.connectDeviceId == fields.connectDeviceId &&
                   again.saveMessageNumber == fields.saveMessageNumber && again.saveDeviceId == fields.saveDeviceId);
        jrv::fuzz::CheckRendering(packet, lines, listing);

        // The lines are the record's: the server reads the same fields from it.
        jrv::PacketRecord record;
        std::vector<jrv::ListingLine> recordLines;
        FUZZ_CHECK(jrv::AnalyseDeviceRecord(packet, record, recordLines, encoding) == code);
        jrv::fuzz::CheckRecord(packet, record);
        FUZZ_CHECK(jrv::fuzz::LinesEqual(lines, recordLines));
        const jrv::DeviceFields shown = jrv::ShownDeviceFields(record, encoding);
        FUZZ_CHECK(shown.connectDeviceId == fields.connectDeviceId && shown.saveDeviceId == fields.saveDeviceId &&
                   shown.saveMessageNumber == fields.saveMessageNumber);
        FUZZ_CHECK(record.messageType == fields.messageType);
    }
    return 0;
}
