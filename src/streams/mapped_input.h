// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Standard input read whole, as decode reads a packet's hex text. A file there
// is mapped, not copied: a packet's text runs to megabytes, and copying it
// costs more than decoding it. A file that shrinks under the mapping would
// kill the process with SIGBUS at the first vanished page; while mapped, such
// a page reads as zeros instead and the input is known to be cut short (Whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace jrv {

class CMappedInput {
public:
    CMappedInput() = default;
    ~CMappedInput();
    CMappedInput(const CMappedInput&) = delete;
    CMappedInput& operator=(const CMappedInput&) = delete;

    // Reads standard input to its end, refused as ReadWholeInput refuses it
    // (with its messages); a file is then read past, as a read to its end leaves it.
    bool Read(size_t limit, std::string& error);
    std::string_view Text() const { return mapped_ != nullptr ? std::string_view(mapped_ + skip_, size_) : read_; }
    // After the text was used: false, with a message, when the file shrank
    // meanwhile, so what was read of it is not what it held.
    bool Whole(std::string& error) const;

private:
    bool Map(int fd, size_t limit);

    const char* mapped_ = nullptr;  // the mapping, from the page holding the read position
    size_t mappedSize_ = 0;
    size_t skip_ = 0;  // the read position's place in its page
    size_t size_ = 0;
    off_t fileSize_ = 0;  // when it was mapped
    std::string read_;  // anything else, read whole
};

// Room for size bytes in packet, its pages made in one call rather than one
// fault each as the decoding reaches them (megabytes for a long packet).
void ReservePacket(std::vector<uint8_t>& packet, size_t size);

}  // namespace jrv
