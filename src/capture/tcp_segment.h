// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One TCP segment read from an IPv4 or IPv6 packet.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace jrv {

constexpr uint8_t TCP_FIN = 0x01;
constexpr uint8_t TCP_SYN = 0x02;
constexpr uint8_t TCP_RST = 0x04;
constexpr uint8_t TCP_PSH = 0x08;
constexpr uint8_t TCP_ACK = 0x10;

// An address of either family: IPv4 in the first four bytes.
struct IpAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{};

    bool operator==(const IpAddress&) const = default;
};

struct TcpSegment {
    IpAddress source;
    IpAddress destination;
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint32_t seq = 0;
    uint32_t ack = 0;
    uint8_t flags = 0;
    std::span<const uint8_t> payload;  // the captured part
    uint32_t missing = 0;              // payload bytes the capture did not keep (snap length)
};

// False for anything but an unfragmented TCP segment (or the first fragment
// of nothing: fragments are not put together).
bool ReadTcpSegment(std::span<const uint8_t> ip, TcpSegment& segment);

// "192.0.2.1" or "2001:db8::1".
std::string IpAddressText(const IpAddress& address);
// "192.0.2.1:876" or "[2001:db8::1]:876".
std::string EndpointText(const IpAddress& address, uint16_t port);

}  // namespace jrv
