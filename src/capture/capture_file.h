// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Reading a pcap or pcapng file (or standard input) frame by frame into a
// CCaptureReader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "capture/capture_reader.h"

namespace jrv {

enum class CaptureFileResult {
    WHOLE,           // read to its end
    TRUNCATED,       // ends inside a frame; everything before it was read (a note says so)
    NOT_A_CAPTURE,   // not pcap or pcapng, or it cannot be opened (error holds why)
    UNKNOWN_LINK,    // a link type this reader does not know (error names it)
    STOPPED,         // the progress function asked to stop
};

// Called now and then with the bytes of the file read so far; false stops the reading.
using CaptureProgress = std::function<bool(uint64_t bytesRead)>;

// Reads the whole file ("-" for standard input) into reader and finishes it.
CaptureFileResult ReadCaptureFile(const std::string& path, CCaptureReader& reader, std::string& error,
                                  const CaptureProgress& progress = {});

}  // namespace jrv
