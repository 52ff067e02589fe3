// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Synthesized IPv4 or IPv6 + TCP frames (raw IP, no link header), with valid
// checksums: what recordings are made of.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/tcp_segment.h"

namespace jrv {

constexpr uint16_t RECORD_WINDOW = 65535;


// Replaces frame with the IP packet carrying the segment and its payload
// (missing is not used).
void BuildTcpFrame(const TcpSegment& segment, std::vector<uint8_t>& frame);

// The largest payload one segment carries for the address family (an
// Ethernet MTU's worth).
size_t SegmentPayloadLimit(bool v6);

// Parses "192.0.2.1" or "2001:db8::1" (an IPv4-mapped IPv6 address gives IPv4).
bool ParseIpAddress(const std::string& text, IpAddress& address);

}  // namespace jrv
