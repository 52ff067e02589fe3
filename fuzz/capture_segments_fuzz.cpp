// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Captured frames of any shape through link layer, TCP and reassembly: the
// input is a run of frames, each a link-type choice byte, a two-byte length
// and that many bytes. Every packet reported is one whole frame by the framing
// rule, and the totals count what was reported.
#include <array>
#include <cstdint>
#include <span>

#include "capture/capture_reader.h"
#include "capture/link_layer.h"
#include "codec/frame.h"
#include "fuzz_check.h"

namespace {

constexpr std::array<int, 8> LINK_TYPES = {jrv::LINK_BSD_LOOPBACK, jrv::LINK_ETHERNET, jrv::LINK_RAW,
                                           jrv::LINK_OPENBSD_LOOP, jrv::LINK_LINUX_SLL, jrv::LINK_IPV4,
                                           jrv::LINK_IPV6,         jrv::LINK_LINUX_SLL2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t reported = 0;
    jrv::CaptureEvents events;
    events.packet = [&](const jrv::CapturedPacket& packet) {
        FUZZ_CHECK(!packet.bytes.empty());
        FUZZ_CHECK(jrv::CheckFrame(packet.bytes) == static_cast<int>(packet.bytes.size()));
        ++reported;
    };
    jrv::CCaptureReader reader(876, events);
    const std::span<const uint8_t> input(data, size);
    size_t at = 0;
    int64_t time = 0;
    while (at + 3 <= input.size()) {
        const int linkType = LINK_TYPES[input[at] % LINK_TYPES.size()];
        const size_t length = std::min<size_t>(static_cast<size_t>(input[at + 1] << 8 | input[at + 2]), input.size() - at - 3);
        const std::span<const uint8_t> frame = input.subspan(at + 3, length);
        at += 3 + length;
        std::span<const uint8_t> ip;
        jrv::TcpSegment segment;
        if (jrv::FindIpPacket(linkType, frame, ip) && jrv::ReadTcpSegment(ip, segment)) reader.AddSegment(++time, segment);
    }
    reader.Finish(time);
    FUZZ_CHECK(reader.Totals().fromDevice + reader.Totals().fromCloud == reported);
    return 0;
}
