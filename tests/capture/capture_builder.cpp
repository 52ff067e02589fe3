// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture_builder.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "capture/capture_file.h"
#include "capture/link_layer.h"
#include "capture/pcap_writer.h"

namespace jrv::test {

namespace {

// Turns TCP conversations into pcap files for the tests and reads such files back as joined bytes.
// Each Conversation appends bare IP packets to a frame vector it holds by reference, so several
// conversations can interleave in one capture. Link headers are added only when WriteCapture
// passes each packet through WrapFrame, which leaves the vector unchanged. NumberTimes has to run
// after the last frame is added and before writing, because a new frame has time 0. Address and
// writer failures are thrown as exceptions.
constexpr int64_t START_MICROS = 1766318400000000;  // 2025-12-21 12:00:00 UTC

// High byte first, as network headers need: 0x86DD is stored as 0x86, 0xDD.
void Append16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// The high four bits of an IP packet's first byte are its version, so 0x45 gives 0x0800 and 0x60
// gives 0x86DD. The packet must not be empty.
uint16_t EtherType(std::span<const uint8_t> ip) { return (ip[0] >> 4) == 6 ? 0x86DD : 0x0800; }

}  // namespace

uint32_t LinkTypeInFile(Link link) {
    switch (link) {
        case Link::RAW: return LINKTYPE_RAW_IN_FILE;
        // VLAN tags are part of the Ethernet frame, so tagged captures share Ethernet's number and
        // the reader has to find the tags itself.
        case Link::ETHERNET:
        case Link::VLAN:
        case Link::QINQ: return 1;
        case Link::SLL: return 113;
        case Link::SLL2: return 276;
        case Link::BSD_NULL: return 0;
        case Link::BSD_LOOP: return 108;
    }
    return LINKTYPE_RAW_IN_FILE;
}

Bytes WrapFrame(Link link, std::span<const uint8_t> ip) {
    Bytes frame;
    const bool v6 = (ip[0] >> 4) == 6;
    switch (link) {
        case Link::RAW:
            break;
        case Link::ETHERNET:
        case Link::VLAN:
        case Link::QINQ:
            frame = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2};
            // The outer tag goes before the inner one. With the final EtherType, the IP packet
            // starts at byte 14 untagged, 18 with one tag and 22 with two.
            if (link == Link::QINQ) {
                Append16(frame, 0x88A8);
                Append16(frame, 100);
            }
            if (link != Link::ETHERNET) {
                Append16(frame, 0x8100);
                Append16(frame, 7);
            }
            Append16(frame, EtherType(ip));
            break;
        case Link::SLL:
            frame = {0, 0, 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0};
            Append16(frame, EtherType(ip));
            break;
        case Link::SLL2:
            // Here the protocol leads the 20-byte header, while SLL has it as the last two of 16
            // bytes.
            Append16(frame, EtherType(ip));
            frame.insert(frame.end(), {0, 0, 0, 0, 0, 2, 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0});
            break;
        case Link::BSD_NULL:  // host byte order of the capturing machine: little-endian here
            frame = {static_cast<uint8_t>(v6 ? 30 : 2), 0, 0, 0};
            break;
        case Link::BSD_LOOP:
            frame = {0, 0, 0, static_cast<uint8_t>(v6 ? 24 : 2)};
            break;
    }
    frame.insert(frame.end(), ip.begin(), ip.end());
    // Ethernet pads short frames; the reader must go by the IP length.
    if (link == Link::ETHERNET && frame.size() < 60) frame.resize(60, 0);
    return frame;
}

// The body size is written in groups of seven bits, lowest first, with the top bit set while more
// follow. A size of 5000 is 39 * 128 + 8 and becomes 0x88, 0x27.
Bytes MakePacket(uint8_t type, size_t size) {
    Bytes packet{type};
    size_t value = size;
    // The loop runs at least once, so an empty body still gets its length byte 0x00.
    do {
        uint8_t byte = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        if (value > 0) byte |= 0x80;
        packet.push_back(byte);
    } while (value > 0);
    for (size_t i = 0; i < size; ++i) packet.push_back(static_cast<uint8_t>('a' + i % 26));
    return packet;
}

// The vector must outlive the conversation. Each initial sequence number belongs to that side's
// SYN, so its first data byte has the number after it.
Conversation::Conversation(std::vector<Frame>& frames, const std::string& device, uint16_t devicePort,
                           const std::string& cloud, uint16_t cloudPort, uint32_t deviceIsn, uint32_t cloudIsn)
    : frames_(frames), devicePort_(devicePort), cloudPort_(cloudPort), deviceIsn_(deviceIsn), cloudIsn_(cloudIsn) {
    if (!ParseIpAddress(device, device_) || !ParseIpAddress(cloud, cloud_)) throw std::invalid_argument(device);
}

size_t Conversation::Add(bool fromDevice, uint32_t seq, uint8_t flags, std::span<const uint8_t> payload) {
    TcpSegment header;
    header.source = fromDevice ? device_ : cloud_;
    header.destination = fromDevice ? cloud_ : device_;
    header.sourcePort = fromDevice ? devicePort_ : cloudPort_;
    header.destinationPort = fromDevice ? cloudPort_ : devicePort_;
    header.seq = seq;
    header.flags = flags;
    if ((flags & TCP_ACK) != 0) {
        // Acknowledges all that the other side's counter holds, including bytes skipped by Lose
        // but not bytes sent only through SendAt. With a cloud start of 5000 and 4 bytes sent, the
        // device acknowledges 5005. The sum wraps at 32 bits as TCP numbers do.
        header.ack = fromDevice ? cloudIsn_ + 1 + static_cast<uint32_t>(cloudSent_)
                                : deviceIsn_ + 1 + static_cast<uint32_t>(deviceSent_);
    }
    header.payload = payload;
    Frame frame;
    BuildTcpFrame(header, frame.ip);
    frames_.push_back(std::move(frame));
    return frames_.size() - 1;
}

void Conversation::Handshake() {
    Add(true, deviceIsn_, TCP_SYN, {});
    Add(false, cloudIsn_, TCP_SYN | TCP_ACK, {});
    Add(true, deviceIsn_ + 1, TCP_ACK, {});
}

size_t Conversation::SendAt(bool fromDevice, uint64_t offset, std::span<const uint8_t> bytes) {
    const uint32_t isn = fromDevice ? deviceIsn_ : cloudIsn_;
    return Add(fromDevice, isn + 1 + static_cast<uint32_t>(offset), TCP_ACK | TCP_PSH, bytes);
}

size_t Conversation::Send(bool fromDevice, std::span<const uint8_t> bytes) {
    uint64_t& sent = fromDevice ? deviceSent_ : cloudSent_;
    // The segment starts at the old offset, so the counter moves only afterwards.
    const size_t index = SendAt(fromDevice, sent, bytes);
    sent += bytes.size();
    return index;
}

// No frame is added, yet the next Send starts past the hole and the other side's acknowledgements
// cover it.
void Conversation::Lose(bool fromDevice, size_t count) { (fromDevice ? deviceSent_ : cloudSent_) += count; }

size_t Conversation::Ack(bool fromDevice) {
    const uint32_t isn = fromDevice ? deviceIsn_ : cloudIsn_;
    return Add(fromDevice, isn + 1 + static_cast<uint32_t>(fromDevice ? deviceSent_ : cloudSent_), TCP_ACK, {});
}

// The counters hold data bytes only, so a FIN does not move them.
size_t Conversation::Fin(bool fromDevice) {
    const uint32_t isn = fromDevice ? deviceIsn_ : cloudIsn_;
    return Add(fromDevice, isn + 1 + static_cast<uint32_t>(fromDevice ? deviceSent_ : cloudSent_),
               TCP_FIN | TCP_ACK, {});
}

size_t Conversation::Reset(bool fromDevice) {
    const uint32_t isn = fromDevice ? deviceIsn_ : cloudIsn_;
    return Add(fromDevice, isn + 1 + static_cast<uint32_t>(fromDevice ? deviceSent_ : cloudSent_), TCP_RST, {});
}

void NumberTimes(std::vector<Frame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) frames[i].timeMicros = START_MICROS + static_cast<int64_t>(i) * 1000;
}

void WriteCapture(const std::string& path, Link link, const std::vector<Frame>& frames) {
    CPcapWriter writer;
    std::string error;
    if (!writer.Open(path, LinkTypeInFile(link), error)) throw std::runtime_error(error);
    for (const Frame& frame : frames) {
        // Wraps a copy, so the same frames can be written again under another link type.
        const Bytes wrapped = WrapFrame(link, frame.ip);
        if (!writer.WriteFrame(frame.timeMicros, wrapped, error)) throw std::runtime_error(error);
    }
    if (!writer.Close(error)) throw std::runtime_error(error);
}

// The process id keeps test processes running at once apart. Within one process the same name
// gives the same path.
std::string TempPath(const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/jrv_capture_" + std::to_string(getpid()) + "_" + name;
}

StreamBytes ReadStreamBytes(const std::string& path, uint16_t port) {
    StreamBytes streams;
    CaptureEvents events;
    events.packet = [&](const CapturedPacket& packet) {
        auto& side = packet.direction == CaptureDirection::FROM_DEVICE ? streams.fromDevice : streams.fromCloud;
        // Both lists grow together, so a stream with data in one direction still has an empty
        // entry in the other. The reference `side` names the whole list and stays valid through
        // the resize.
        if (streams.fromDevice.size() <= packet.stream) streams.fromDevice.resize(packet.stream + 1);
        if (streams.fromCloud.size() <= packet.stream) streams.fromCloud.resize(packet.stream + 1);
        side[packet.stream].insert(side[packet.stream].end(), packet.bytes.begin(), packet.bytes.end());
    };
    CCaptureReader reader(port, events);
    std::string error;
    ReadCaptureFile(path, reader, error);
    streams.notes = reader.Totals().notes;
    return streams;
}

}  // namespace jrv::test
