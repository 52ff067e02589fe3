// The hex text decode reads from standard input. A file there is read in one
// go into memory of its size (a packet's text runs to megabytes), with its
// pages made in one call. Read, not mapped: a mapped file that shrinks while
// it is decoded kills the reader with SIGBUS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv {

class CDecodeInput {
public:
    // Reads standard input to its end, refused as ReadWholeInput refuses it
    // (with its messages); a file also when it shrinks while it is read.
    bool Read(size_t limit, std::string& error);
    std::string_view Text() const { return file_ ? std::string_view(file_.get(), fileSize_) : read_; }

private:
    // -1: standard input is no file with something left to read (ReadWholeInput reads it).
    int ReadFile(size_t limit, std::string& error);

    std::unique_ptr<char[]> file_;  // a file's bytes from the read position, as long as it was then
    size_t fileSize_ = 0;
    std::string read_;  // anything else, read whole
};

// Fills `into` from the file's read position. False, with a message naming
// standard input, when a read fails or the file ends first (it shrank).
bool ReadFileBytes(int fd, std::span<char> into, std::string& error);

// Room for size bytes in packet, its pages made in one call rather than one
// fault each as the decoding reaches them (megabytes for a long packet).
void ReservePacket(std::vector<uint8_t>& packet, size_t size);

}  // namespace jrv
