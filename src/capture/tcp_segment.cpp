// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/byte_order.h"
#include "capture/ip_headers.h"
#include "capture/tcp_segment.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace jrv {

namespace {


// tcp: from the TCP header to the end of the captured bytes; length: the
// segment's length by the IP header.
bool ReadTcp(std::span<const uint8_t> tcp, size_t length, TcpSegment& segment) {
    if (tcp.size() < TCP_MIN_HEADER || length < TCP_MIN_HEADER) return false;
    // The upper four bits count 32-bit words: 0x80 means 32 bytes, 12 of them options.
    const size_t header = static_cast<size_t>(tcp[12] >> 4) * 4;
    if (header < TCP_MIN_HEADER || header > length || header > tcp.size()) return false;
    segment.sourcePort = Big16(tcp, 0);
    segment.destinationPort = Big16(tcp, 2);
    segment.seq = Big32(tcp, 4);
    segment.ack = Big32(tcp, 8);
    segment.flags = tcp[13];
    // Ethernet pads short frames: the IP length says where the segment ends.
    const size_t kept = std::min(tcp.size(), length);
    // With 96 bytes captured of a stated 1480 and a 20-byte header, payload holds 76 bytes and
    // missing is 1384.
    segment.payload = tcp.subspan(header, kept - header);
    segment.missing = static_cast<uint32_t>(length - kept);
    return true;
}

bool ReadIpv4(std::span<const uint8_t> ip, TcpSegment& segment) {
    if (ip.size() < IPV4_MIN_HEADER) return false;
    const size_t header = static_cast<size_t>(ip[0] & 0x0F) * 4;
    const size_t total = Big16(ip, 2);
    const uint16_t fragment = Big16(ip, 6);
    // Checking total against header keeps the subtraction passed to ReadTcp from wrapping.
    if (header < IPV4_MIN_HEADER || total < header || ip.size() < header) return false;
    // The mask covers the more-fragments bit and the 13-bit offset; the don't-fragment bit,
    // 0x4000, is let through.
    if ((fragment & 0x3FFF) != 0 || ip[9] != PROTOCOL_TCP) return false;  // a fragment, or not TCP
    // A reused segment may hold an IPv6 address; clearing it resets v6 and the bytes IPv4 does not
    // fill.
    segment.source = {};
    segment.destination = {};
    std::copy_n(ip.begin() + 12, 4, segment.source.bytes.begin());
    std::copy_n(ip.begin() + 16, 4, segment.destination.bytes.begin());
    return ReadTcp(ip.subspan(header), total - header, segment);
}

bool ReadIpv6(std::span<const uint8_t> ip, TcpSegment& segment) {
    if (ip.size() < IPV6_HEADER) return false;
    size_t length = Big16(ip, 4);  // everything after the fixed header
    uint8_t next = ip[6];
    size_t at = IPV6_HEADER;
    // Hop-by-hop, routing and destination options are stepped over; a fragment is not read.
    while (next == 0 || next == 43 || next == 60) {
        if (ip.size() < at + 8) return false;
        // The length byte counts 8-byte units beyond the first, so 0 means 8 bytes and 2 means 24.
        // A size of at least 8 also makes the loop advance.
        const size_t size = (static_cast<size_t>(ip[at + 1]) + 1) * 8;
        // Keeps length from wrapping below zero.
        if (size > length) return false;
        next = ip[at];
        at += size;
        length -= size;
    }
    // The last option may reach past the captured bytes, and subspan needs at to be within them.
    if (next != PROTOCOL_TCP || ip.size() < at) return false;
    segment.source = {true, {}};
    segment.destination = {true, {}};
    std::copy_n(ip.begin() + 8, 16, segment.source.bytes.begin());
    std::copy_n(ip.begin() + 24, 16, segment.destination.bytes.begin());
    return ReadTcp(ip.subspan(at), length, segment);
}

}  // namespace

bool ReadTcpSegment(std::span<const uint8_t> ip, TcpSegment& segment) {
    if (ip.empty()) return false;
    const int version = ip[0] >> 4;
    if (version == 4) return ReadIpv4(ip, segment);
    if (version == 6) return ReadIpv6(ip, segment);
    return false;
}

std::string IpAddressText(const IpAddress& address) {
    // Zeroed, so the result is an empty string should inet_ntop fail.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

std::string EndpointText(const IpAddress& address, uint16_t port) {
    const std::string host = IpAddressText(address);
    return (address.v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace jrv
