// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CCaptureReader: the JRV connections of a capture, reassembled and cut into
// packets. It takes the TCP segments in capture order and reports each packet
// when the segment that completes it arrives, and a note wherever a stream
// cannot be read whole. What it holds is what waits: out-of-order segments
// and the unfinished packet of each open direction; a closed connection is
// forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "capture/tcp_segment.h"
#include "codec/message_catalogue.h"

namespace jrv {

// Out-of-order bytes held per direction; beyond it the hole is taken as lost.
constexpr size_t MAX_HELD_BYTES = size_t{16} << 20;
// ... and in all: a capture of many broken connections stays bounded too.
constexpr size_t MAX_TOTAL_HELD_BYTES = size_t{64} << 20;
// Closed connections remembered, so that their late segments start nothing.
constexpr size_t CLOSED_REMEMBERED = 65536;
constexpr int64_t NO_STREAM = -1;

enum class CaptureDirection : uint8_t { FROM_DEVICE = 0, FROM_CLOUD = 1 };

struct CapturedPacket {
    int64_t timeMicros = 0;  // capture time of the segment that completed the packet
    uint32_t stream = 0;     // connections numbered from 0 in order of appearance
    CaptureDirection direction = CaptureDirection::FROM_DEVICE;
    std::string_view source;       // "address:port"
    std::string_view destination;
    std::span<const uint8_t> bytes;  // valid during the call
};

enum class NoteKind : uint8_t {
    MID_STREAM,      // the direction's start was not captured: its bytes are not cut
    GAP,             // bytes lost from the capture: cutting of the direction ends
    NOT_JRV,         // a remaining length longer than four bytes: cutting ends
    INCOMPLETE_END,  // the direction ended inside a packet
    TRUNCATED_FILE,  // the capture file ends inside a frame
};

struct CaptureNote {
    int64_t timeMicros = 0;
    int64_t stream = NO_STREAM;  // NO_STREAM for a note about the file
    CaptureDirection direction = CaptureDirection::FROM_DEVICE;
    NoteKind kind = NoteKind::GAP;
    uint64_t position = 0;  // byte offset in the direction's stream
    uint64_t size = 0;      // bytes concerned (0 when unknown)
};

struct CaptureTotals {
    uint64_t streams = 0;
    uint64_t fromDevice = 0;  // packets
    uint64_t fromCloud = 0;
    uint64_t uncutBytes = 0;  // bytes of JRV connections that were not cut into packets
    uint64_t notes = 0;
};

struct CaptureEvents {
    std::function<void(const CapturedPacket&)> packet;
    std::function<void(const CaptureNote&)> note;
    // A reported connection is over (closed, reset, or the capture ended).
    std::function<void(uint32_t stream)> streamEnded;
};

// The text of a note (UTF-8), without stream or direction.
std::string NoteText(const CaptureNote& note);
// 设备→云 or 云→设备.
std::string_view DirectionText(CaptureDirection direction);

class CCaptureReader {
public:
    CCaptureReader(uint16_t jrvPort, CaptureEvents events);
    ~CCaptureReader();
    CCaptureReader(const CCaptureReader&) = delete;
    CCaptureReader& operator=(const CCaptureReader&) = delete;

    // Only this stream is reassembled and reported (the others are still numbered).
    void SetOnlyStream(int64_t stream);
    // Connections on other ports are read too, those whose handshake was
    // captured and whose client's first bytes are a connect request; they are
    // numbered when so recognised.
    void SetRecogniseAnyPort(bool recognise);

    // Segments of other ports are passed over, but for recognised connections.
    void AddSegment(int64_t timeMicros, const TcpSegment& segment);
    // The end of the capture: every open connection ends here.
    void Finish(int64_t timeMicros);
    // A note about the capture file (after Finish).
    void NoteFile(int64_t timeMicros, NoteKind kind);

    const CaptureTotals& Totals() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jrv
