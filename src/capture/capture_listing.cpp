#include "capture/capture_listing.h"

#include <cstdio>

#include "analyser/listing_line.h"
#include "analyser/packet_analyser.h"
#include "capture/capture_time.h"
#include "codec/message_catalogue.h"

namespace jrv {

namespace {

constexpr size_t BATCH_ROWS = 2000;

std::string MessageTypeText(std::span<const uint8_t> packet) {
    if (const MessageTypeInfo* info = FindMessageType(packet[0])) return std::string(info->label);
    char text[8];
    std::snprintf(text, sizeof text, "0X%02X", packet[0]);
    return text;
}

}  // namespace

CaptureFileResult ListCapture(const std::string& path, uint16_t jrvPort, WireEncoding encoding,
                              const CaptureListingProgress& report, const std::atomic<bool>& stop,
                              std::string& error) {
    CaptureRows batch;
    std::vector<ListingLine> lines;
    auto handOn = [&] {
        if (batch.rows.empty()) return;
        if (report.rows) report.rows(std::move(batch));
        batch = {};
    };
    CaptureEvents events;
    events.packet = [&](const CapturedPacket& packet) {
        CaptureRow row;
        row.time = CaptureTimeText(packet.timeMicros);
        row.stream = packet.stream;
        row.direction = packet.direction;
        row.messageType = MessageTypeText(packet.bytes);
        row.length = static_cast<uint32_t>(packet.bytes.size());
        AnalysePacketLines(packet.bytes, lines, encoding);
        for (const ListingLine& line : lines) {
            if (!line.IsError()) continue;
            row.firstFault = LineErrorText(packet.bytes, line);
            break;
        }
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
        batch.rows.push_back(std::move(row));
    };
    CCaptureReader reader(jrvPort, events);
    const CaptureFileResult result = ReadCaptureFile(path, reader, error, [&](uint64_t bytesRead) {
        handOn();
        if (report.progress) report.progress(bytesRead);
        return !stop.load();
    });
    handOn();
    return result;
}

}  // namespace jrv
