// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The packet list of a capture as the window shows it: one row per packet
// (time, stream, direction, message type, length, first fault) and one per
// note, with the packets' bytes kept side by side in one block.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "codec/wire_text.h"

namespace jrv {

struct CaptureRow {
    std::string time;
    int64_t stream = NO_STREAM;  // NO_STREAM for a note about the file
    CaptureDirection direction = CaptureDirection::FROM_DEVICE;
    std::string messageType;  // the type's name, or its byte; empty for a note
    uint32_t length = 0;
    std::string firstFault;  // the first fault of the listing, or the note's text
    bool note = false;
    uint64_t bytesAt = 0;  // the packet's place in the batch's bytes
};

// A batch of rows and the bytes of their packets.
struct CaptureRows {
    std::vector<CaptureRow> rows;
    std::vector<uint8_t> bytes;

    std::span<const uint8_t> PacketOf(const CaptureRow& row) const { return {bytes.data() + row.bytesAt, row.length}; }
};

struct CaptureListingProgress {
    std::function<void(CaptureRows batch)> rows;       // a batch of new rows, in order
    std::function<void(uint64_t bytesRead)> progress;  // now and then
};

// Reads the capture into rows, handed on in batches; stop (set from another
// thread) ends the reading early with STOPPED.
CaptureFileResult ListCapture(const std::string& path, uint16_t jrvPort, WireEncoding encoding,
                              const CaptureListingProgress& report, const std::atomic<bool>& stop,
                              std::string& error);

}  // namespace jrv
