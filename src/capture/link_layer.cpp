// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/byte_order.h"
#include "capture/link_layer.h"

#include <algorithm>
#include <array>

namespace jrv {

namespace {

// Locates the IP packet inside a captured frame without copying: the result is a view into the
// caller's bytes. FindIpPacket picks a reader by link type. Ethernet and Linux cooked frames are
// judged by their ethertype, loopback frames by address family and then the IP version nibble, raw
// frames by that nibble alone. The output span means something only when the answer is true, since
// some paths set it before their last check.
constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;
constexpr uint16_t ETHERTYPE_IPV6 = 0x86DD;
constexpr std::array<uint16_t, 3> VLAN_TAGS = {0x8100, 0x88A8, 0x9100};
constexpr size_t VLAN_TAG_SIZE = 4;

bool IsIpVersion(std::span<const uint8_t> ip) {
    if (ip.empty()) return false;
    const int version = ip[0] >> 4;
    return version == 4 || version == 6;
}

// A frame that ends exactly at the header is refused too, so a packet handed out here has at least
// one byte.
bool TakeIfEthertype(uint16_t type, std::span<const uint8_t> frame, size_t at, std::span<const uint8_t>& ip) {
    if ((type != ETHERTYPE_IPV4 && type != ETHERTYPE_IPV6) || frame.size() <= at) return false;
    ip = frame.subspan(at);
    return true;
}

bool FromEthernet(std::span<const uint8_t> frame, std::span<const uint8_t>& ip) {
    // The type follows two 6-byte MAC addresses. Each tag moves it by 4: untagged, the type is at
    // 12 and IP at 14; with two tags, 20 and 22.
    size_t at = 12;
    if (frame.size() < at + 2) return false;
    uint16_t type = Big16(frame, at);
    // Stacked tags (802.1ad then 802.1Q) come one after the other.
    while (std::find(VLAN_TAGS.begin(), VLAN_TAGS.end(), type) != VLAN_TAGS.end()) {
        at += VLAN_TAG_SIZE;
        // Checked again for each tag, so a frame cut off inside its tags ends the walk before
        // Big16 reads past it.
        if (frame.size() < at + 2) return false;
        type = Big16(frame, at);
    }
    return TakeIfEthertype(type, frame, at + 2, ip);
}

// The BSD address families of IPv4 and IPv6 (IPv6 differs between the BSDs).
bool IsIpFamily(uint32_t family) { return family == 2 || family == 24 || family == 28 || family == 30; }

bool FromLoopback(std::span<const uint8_t> frame, bool hostOrder, std::span<const uint8_t>& ip) {
    if (frame.size() <= 4) return false;
    const uint32_t big = Big32(frame, 0);
    // The same four bytes read the other way round: 02 00 00 00 is 0x02000000 as big-endian, no
    // known family, but 2 here.
    const uint32_t little = static_cast<uint32_t>(frame[3]) << 24 | static_cast<uint32_t>(frame[2]) << 16 |
                            static_cast<uint32_t>(frame[1]) << 8 | frame[0];
    // Host order is that of the machine that captured, which need not be ours.
    if (!IsIpFamily(big) && !(hostOrder && IsIpFamily(little))) return false;
    ip = frame.subspan(4);
    return IsIpVersion(ip);
}

}  // namespace

bool IsKnownLinkType(int linkType) {
    // These cases must match those of FindIpPacket, or a link type would be accepted and then
    // yield no packets.
    switch (linkType) {
        case LINK_BSD_LOOPBACK:
        case LINK_ETHERNET:
        case LINK_RAW:
        case LINK_OPENBSD_LOOP:
        case LINK_LINUX_SLL:
        case LINK_IPV4:
        case LINK_IPV6:
        case LINK_LINUX_SLL2:
            return true;
        default:
            return false;
    }
}

bool FindIpPacket(int linkType, std::span<const uint8_t> frame, std::span<const uint8_t>& ip) {
    switch (linkType) {
        case LINK_ETHERNET:
            return FromEthernet(frame, ip);
        case LINK_LINUX_SLL:  // 16-byte header, protocol last
            return frame.size() >= 16 && TakeIfEthertype(Big16(frame, 14), frame, 16, ip);
        case LINK_LINUX_SLL2:  // 20-byte header, protocol first
            return frame.size() >= 20 && TakeIfEthertype(Big16(frame, 0), frame, 20, ip);
        case LINK_BSD_LOOPBACK:
            return FromLoopback(frame, true, ip);
        case LINK_OPENBSD_LOOP:
            return FromLoopback(frame, false, ip);
        case LINK_RAW:
        case LINK_IPV4:
        case LINK_IPV6:
            ip = frame;
            return IsIpVersion(ip);
        default:
            return false;
    }
}

}  // namespace jrv
