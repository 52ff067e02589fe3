// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/capture_listing.h"

#include <cstdio>

#include "analyser/listing_line.h"
#include "analyser/packet_analyser.h"
#include "capture/capture_time.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"

namespace jrv {

namespace {

// Counts packets and notes alike, but is tested only when a packet is added, so notes can carry a
// batch past it.
constexpr size_t BATCH_ROWS = 2000;

// The type's name, or its byte for one that is no message type.
std::string MessageTypeText(uint8_t type) {
    if (const MessageTypeInfo* info = FindMessageType(type)) return std::string(info->label);
    char text[8];
    std::snprintf(text, sizeof text, "0X%02X", type);
    return text;
}

}  // namespace

CaptureFileResult ListCapture(const std::string& path, uint16_t jrvPort, WireEncoding encoding,
                              const CaptureListingProgress& report, const std::atomic<bool>& stop,
                              std::string& error) {
    CaptureRows batch;
    PacketRecord record;  // read once per packet, for the type and the listing
    std::vector<ListingLine> lines;
    auto handOn = [&] {
        // The rows callback never receives an empty batch.
        if (batch.rows.empty()) return;
        if (report.rows) report.rows(std::move(batch));
        // A moved-from batch has no specified content, and without a callback nothing was moved;
        // the reset makes bytesAt start from 0 again in both cases.
        batch = {};
    };
    CaptureEvents events;
    events.packet = [&](const CapturedPacket& packet) {
        CaptureRow row;
        row.time = CaptureTimeText(packet.timeMicros);
        row.stream = packet.stream;
        row.direction = packet.direction;
        ReadPacket(packet.bytes, record);
        row.messageType = MessageTypeText(record.messageType);
        row.length = static_cast<uint32_t>(packet.bytes.size());
        AnnotateRecord(record, lines, encoding);
        for (const ListingLine& line : lines) {
            if (!line.IsError()) continue;
            row.firstFault = LineErrorText(packet.bytes, line);
            break;
        }
        // Taken before the bytes are appended: after packets of 2 and 14 bytes, the third starts
        // at 16. An offset stays valid when the vector grows, as a pointer would not.
        row.bytesAt = batch.bytes.size();
        batch.bytes.insert(batch.bytes.end(), packet.bytes.begin(), packet.bytes.end());
        batch.rows.push_back(std::move(row));
        if (batch.rows.size() >= BATCH_ROWS) handOn();
    };
    events.note = [&](const CaptureNote& note) {
        CaptureRow row;
        row.time = CaptureTimeText(note.timeMicros);
        row.stream = note.stream;
        row.direction = note.direction;
        row.firstFault = NoteText(note);
        row.note = true;
        // A note adds no bytes and keeps length 0, so the offsets of later packets are unaffected.
        batch.rows.push_back(std::move(row));
    };
    // The reader takes its own copy of events, so both handlers must be set before this.
    CCaptureReader reader(jrvPort, events);
    const CaptureFileResult result = ReadCaptureFile(path, reader, error, [&](uint64_t bytesRead) {
        // Shows rows found so far even when the batch is far from full. The stop flag is read only
        // in this callback, so reading goes on until its next call.
        handOn();
        if (report.progress) report.progress(bytesRead);
        return !stop.load();
    });
    // Hands on the last partial batch, including notes made while the reader finished the open
    // connections or found the file truncated.
    handOn();
    return result;
}

}  // namespace jrv
