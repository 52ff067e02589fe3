// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CPcapWriter: a pcap file (microsecond times) written frame by frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "capture/link_layer.h"

namespace jrv {

class CPcapWriter {
public:
    CPcapWriter() = default;
    ~CPcapWriter();
    CPcapWriter(const CPcapWriter&) = delete;
    CPcapWriter& operator=(const CPcapWriter&) = delete;

    // Creates (or empties) the file and writes its header; false with errno's
    // text in error when that fails.
    bool Open(const std::string& path, uint32_t linkType, std::string& error);
    // False when the write failed (the writer is then closed).
    bool WriteFrame(int64_t timeMicros, std::span<const uint8_t> frame, std::string& error);
    // Hands what is buffered to the system; false when that failed.
    bool Flush(std::string& error);
    // False when the last bytes could not be written.
    bool Close(std::string& error);
    bool IsOpen() const { return file_ != nullptr; }

private:
    bool Fail(std::string& error);
    std::FILE* file_ = nullptr;
};

}  // namespace jrv
