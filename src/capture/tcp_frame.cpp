// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/tcp_frame.h"

#include <arpa/inet.h>

#include <algorithm>

#include "capture/ip_headers.h"

namespace jrv {

namespace {

// Builds raw IP packets that carry one TCP segment, and parses the address text such packets need.
// BuildTcpFrame sizes and clears the buffer, fills the IP header, then the TCP header and payload,
// and computes the TCP checksum last because it covers all of the segment. Put16 and Put32 store
// values in network order; AddWords accumulates a checksum over several pieces and Fold finishes
// it.
constexpr size_t ETHERNET_MTU = 1500;
constexpr uint8_t RECORD_TTL = 64;

void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value >> 16);
    Put16(at + 2, value);
}

// The one's-complement sum of 16-bit words, not yet folded.
uint32_t AddWords(uint32_t sum, std::span<const uint8_t> bytes) {
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero. Each call starts a new
    // word, so only the last piece of a sum may have an odd length.
    if (i < bytes.size()) sum += static_cast<uint32_t>(bytes[i] << 8);
    return sum;
}

// Carries are added back until none is left: 0x2FFFE gives 0x10000, then 1, and the complement is
// 0xFFFE.
uint16_t Fold(uint32_t sum) {
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

}  // namespace

// 1500 - 20 - 20 = 1460 bytes for IPv4, 1500 - 40 - 20 = 1440 for IPv6.
size_t SegmentPayloadLimit(bool v6) { return ETHERNET_MTU - (v6 ? IPV6_HEADER : IPV4_MIN_HEADER) - TCP_MIN_HEADER; }

void BuildTcpFrame(const TcpSegment& header, std::vector<uint8_t>& frame) {
    const std::span<const uint8_t> payload = header.payload;
    const bool v6 = header.source.v6;
    const size_t ipHeader = v6 ? IPV6_HEADER : IPV4_MIN_HEADER;
    const size_t tcpLength = TCP_MIN_HEADER + payload.size();
    // The zeros matter: checksum fields must be zero while they are summed, and fields not set
    // below stay zero. The payload must not point into frame, whose contents are replaced here.
    frame.assign(ipHeader + tcpLength, 0);
    uint8_t* ip = frame.data();
    const size_t addressSize = v6 ? 16 : 4;
    if (v6) {
        ip[0] = 0x60;
        // IPv6 counts only what follows its fixed header, whereas the IPv4 total below includes
        // the header.
        Put16(ip + 4, static_cast<uint32_t>(tcpLength));
        ip[6] = PROTOCOL_TCP;
        ip[7] = RECORD_TTL;
        std::copy_n(header.source.bytes.begin(), 16, ip + 8);
        std::copy_n(header.destination.bytes.begin(), 16, ip + 24);
    } else {
        // Version 4 and a header of 5 words of 4 bytes, that is 20.
        ip[0] = 0x45;
        Put16(ip + 2, static_cast<uint32_t>(ipHeader + tcpLength));
        Put16(ip + 6, 0x4000);  // don't fragment
        ip[8] = RECORD_TTL;
        ip[9] = PROTOCOL_TCP;
        std::copy_n(header.source.bytes.begin(), 4, ip + 12);
        std::copy_n(header.destination.bytes.begin(), 4, ip + 16);
        // Must follow the other header fields, since it sums them.
        Put16(ip + 10, Fold(AddWords(0, {ip, IPV4_MIN_HEADER})));
    }
    uint8_t* tcp = ip + ipHeader;
    Put16(tcp, header.sourcePort);
    Put16(tcp + 2, header.destinationPort);
    Put32(tcp + 4, header.seq);
    Put32(tcp + 8, header.ack);
    tcp[12] = static_cast<uint8_t>((TCP_MIN_HEADER / 4) << 4);
    tcp[13] = header.flags;
    Put16(tcp + 14, RECORD_WINDOW);
    std::copy(payload.begin(), payload.end(), tcp + TCP_MIN_HEADER);
    // The pseudo-header: both addresses, the protocol and the TCP length.
    uint32_t sum = AddWords(0, {header.source.bytes.data(), addressSize});
    sum = AddWords(sum, {header.destination.bytes.data(), addressSize});
    sum += PROTOCOL_TCP;
    // The length enters as two 16-bit words, high and low.
    sum += static_cast<uint32_t>(tcpLength & 0xFFFF) + static_cast<uint32_t>(tcpLength >> 16);
    sum = AddWords(sum, {tcp, tcpLength});
    Put16(tcp + 16, Fold(sum));
}

bool ParseIpAddress(const std::string& text, IpAddress& address) {
    address = {};
    if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) return true;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    const uint8_t* bytes = v6.s6_addr;
    const bool mapped = std::all_of(bytes, bytes + 10, [](uint8_t b) { return b == 0; }) && bytes[10] == 0xFF &&
                        bytes[11] == 0xFF;
    if (mapped) {
        std::copy_n(bytes + 12, 4, address.bytes.begin());
        return true;
    }
    address.v6 = true;
    std::copy_n(bytes, 16, address.bytes.begin());
    return true;
}

}  // namespace jrv
