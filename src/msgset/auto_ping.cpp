// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "msgset/auto_ping.h"

#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "codec/shared_bytes.h"
#include "codec/message_catalogue.h"
#include "msgset/message_link.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

// How often a closed connection is looked at again when nothing else happens.
constexpr std::chrono::milliseconds RECHECK{1000};

}  // namespace

std::chrono::milliseconds DefaultPingInterval(const CTrafficWatch& watch) {
    const uint16_t keepAlive = watch.LastKeepAlive().value_or(KEEP_ALIVE);
    // 900 ms for each second of keep-alive is 90 %: 60 s gives 54000 ms.
    return std::chrono::milliseconds(static_cast<int64_t>(keepAlive) * 900);
}

void CAutoPing::Start(std::chrono::milliseconds interval) {
    // Without this the new thread would already run before the assignment ended the old one, and
    // two loops could ping side by side.
    Stop();
    thread_ = std::jthread([this, interval](std::stop_token stop) { Run(stop, interval); });
}

void CAutoPing::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void CAutoPing::Run(std::stop_token stop, std::chrono::milliseconds interval) {
    const SharedBytes bytes = SharedBytesOf(PacketPing());
    const std::string hexText = BytesToHexText(bytes);
    while (!stop.stop_requested()) {
        const TrafficCounts seen = watch_.Counts();
        const auto lastSent = watch_.LastSent();
        if (!link_.IsConnected() || !lastSent) {
            watch_.WaitForChange(seen, std::chrono::steady_clock::now() + RECHECK, stop);
            continue;
        }
        const auto every = interval.count() > 0 ? interval : DefaultPingInterval(watch_);
        // Any send or close in the meantime starts the reckoning again.
        if (watch_.WaitForChange(seen, *lastSent + every, stop) || stop.stop_requested()) continue;
        if (link_.IsConnected()) link_.SendPacket(bytes, hexText);
    }
}

}  // namespace jrv
