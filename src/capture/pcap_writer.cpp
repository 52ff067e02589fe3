// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/pcap_writer.h"

#include <cerrno>
#include <cstring>

namespace jrv {

namespace {

// Writes a pcap file through one buffered stdio stream: a file header at Open, then a record
// header and the bytes of each frame. A non-null file_ is the open state that the methods share. A
// failed write or flush goes through Fail, which closes the stream, so later writes return false
// until Open is called again.
constexpr uint32_t PCAP_MAGIC = 0xA1B2C3D4;  // microsecond times, in the writer's byte order
constexpr uint16_t PCAP_MAJOR = 2;
constexpr uint16_t PCAP_MINOR = 4;
constexpr uint32_t PCAP_SNAPLEN = 262144;
constexpr size_t WRITE_BUFFER = size_t{1} << 20;  // frames are small: one system call per MiB

// Written to disk as it lies in memory, so order and widths are the format: 4+2+2+4+4+4+4 = 24
// bytes, without padding.
struct FileHeader {
    uint32_t magic = PCAP_MAGIC;
    uint16_t major = PCAP_MAJOR;
    uint16_t minor = PCAP_MINOR;
    int32_t zone = 0;
    uint32_t sigfigs = 0;
    uint32_t snaplen = PCAP_SNAPLEN;
    uint32_t linkType = 0;
};

struct RecordHeader {
    uint32_t seconds;
    uint32_t micros;
    uint32_t captured;
    uint32_t length;
};

}  // namespace

CPcapWriter::~CPcapWriter() {
    std::string ignored;
    Close(ignored);
}

bool CPcapWriter::Open(const std::string& path, uint32_t linkType, std::string& error) {
    std::string ignored;
    // A file still open from an earlier Open is finished first; an error from that is dropped.
    Close(ignored);
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Must come before the first write, as stdio allows a buffer change only on an untouched
    // stream.
    std::setvbuf(file_, nullptr, _IOFBF, WRITE_BUFFER);
    FileHeader header;
    header.linkType = linkType;
    if (std::fwrite(&header, sizeof header, 1, file_) != 1) return Fail(error);
    // Pushes the header out now, so a write error such as a full disk can show up at Open.
    return Flush(error);
}

bool CPcapWriter::WriteFrame(int64_t timeMicros, std::span<const uint8_t> frame, std::string& error) {
    if (file_ == nullptr) return false;
    // 1500000 becomes 1 second and 500000 microseconds. Both lengths are the same because frames
    // are written whole.
    RecordHeader record{static_cast<uint32_t>(timeMicros / 1000000), static_cast<uint32_t>(timeMicros % 1000000),
                        static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size())};
    if (std::fwrite(&record, sizeof record, 1, file_) != 1) return Fail(error);
    // fwrite gives 0 for an item of size zero, which would look like a failure, so an empty frame
    // skips it.
    if (!frame.empty() && std::fwrite(frame.data(), frame.size(), 1, file_) != 1) return Fail(error);
    return true;
}

bool CPcapWriter::Flush(std::string& error) {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0) return Fail(error);
    return true;
}

bool CPcapWriter::Close(std::string& error) {
    if (file_ == nullptr) return true;
    const bool flushed = std::fflush(file_) == 0;
    // Saved because fclose may overwrite errno; a flush error is reported ahead of a close error.
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (flushed && closed) return true;
    error = std::strerror(flushed ? errno : flushError);
    return false;
}

bool CPcapWriter::Fail(std::string& error) {
    // The text is taken before fclose, which may change errno.
    error = std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
}

}  // namespace jrv
