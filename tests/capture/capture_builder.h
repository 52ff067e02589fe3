// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Crafted captures for the tests: connections played segment by segment with
// their sequence numbers, wrapped in the link layer under test and written as
// pcap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/tcp_frame.h"

namespace jrv::test {

using Bytes = std::vector<uint8_t>;

enum class Link { RAW, ETHERNET, VLAN, QINQ, SLL, SLL2, BSD_NULL, BSD_LOOP };

// The file's link type and the frame around an IP packet.
uint32_t LinkTypeInFile(Link link);
Bytes WrapFrame(Link link, std::span<const uint8_t> ip);

// A JRV packet of the given type with a body of `size` filler bytes.
Bytes MakePacket(uint8_t type, size_t size);

struct Frame {
    int64_t timeMicros = 0;
    Bytes ip;
};

// One TCP connection between a device and the cloud port; each call adds
// the frame of one segment and returns its index.
class Conversation {
public:
    Conversation(std::vector<Frame>& frames, const std::string& device, uint16_t devicePort, const std::string& cloud,
                 uint16_t cloudPort = 876, uint32_t deviceIsn = 1000, uint32_t cloudIsn = 5000);

    void Handshake();
    // The next bytes of a side (true: the device), sent as one segment; moves that side on.
    size_t Send(bool fromDevice, std::span<const uint8_t> bytes);
    // A segment at a byte offset of the side's stream, not moving it on.
    size_t SendAt(bool fromDevice, uint64_t offset, std::span<const uint8_t> bytes);
    // Skips bytes as if their segment was lost.
    void Lose(bool fromDevice, size_t count);
    size_t Ack(bool fromDevice);
    size_t Fin(bool fromDevice);
    size_t Reset(bool fromDevice);

private:
    size_t Add(bool fromDevice, uint32_t seq, uint8_t flags, std::span<const uint8_t> payload);

    std::vector<Frame>& frames_;
    IpAddress device_, cloud_;
    uint16_t devicePort_, cloudPort_;
    uint32_t deviceIsn_, cloudIsn_;
    uint64_t deviceSent_ = 0, cloudSent_ = 0;
};

// Frame times: one millisecond apart from a fixed start, in vector order.
void NumberTimes(std::vector<Frame>& frames);
// Writes the frames as a pcap file of the link type.
void WriteCapture(const std::string& path, Link link, const std::vector<Frame>& frames);
std::string TempPath(const std::string& name);

// What a capture holds per stream, each direction's packets joined.
struct StreamBytes {
    std::vector<Bytes> fromDevice, fromCloud;  // indexed by stream number
    uint64_t notes = 0;
};
StreamBytes ReadStreamBytes(const std::string& path, uint16_t port = 876);

}  // namespace jrv::test
