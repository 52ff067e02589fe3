// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Finding the IP packet inside a captured frame, by the capture's link type.
#pragma once

#include <cstdint>
#include <span>

namespace jrv {

// The link types a capture may have (the pcap DLT values libpcap reports).
constexpr int LINK_BSD_LOOPBACK = 0;    // DLT_NULL: 4-byte address family, host byte order
constexpr int LINK_ETHERNET = 1;        // DLT_EN10MB, with or without 802.1Q / 802.1ad tags
constexpr int LINK_RAW = 12;            // DLT_RAW (LINKTYPE_RAW 101 in a file)
constexpr int LINK_OPENBSD_LOOP = 108;  // DLT_LOOP: 4-byte address family, network byte order
constexpr int LINK_LINUX_SLL = 113;     // DLT_LINUX_SLL
constexpr int LINK_IPV4 = 228;          // DLT_IPV4
constexpr int LINK_IPV6 = 229;          // DLT_IPV6
constexpr int LINK_LINUX_SLL2 = 276;    // DLT_LINUX_SLL2

// The link type written into recordings: raw IP carries IPv4 and IPv6 alike.
constexpr uint32_t LINKTYPE_RAW_IN_FILE = 101;

bool IsKnownLinkType(int linkType);

// The IP packet (IPv4 or IPv6) the frame carries; false when the frame is too
// short or carries something else.
bool FindIpPacket(int linkType, std::span<const uint8_t> frame, std::span<const uint8_t>& ip);

}  // namespace jrv
