// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CSimulatedServer's limit on entries a device can repeat at will: one a
// second of each kind, the rest counted (repeat_limit.h).
#include <algorithm>
#include <chrono>

#include "server/simulated_server.h"

namespace jrv {

namespace {

struct RepeatWording {
    std::string_view verb;
    std::string_view what;
    std::string_view leftOut;
};

constexpr std::array<RepeatWording, REPEAT_KINDS> REPEAT_WORDINGS = {{
    {SENT_TO_DEVICE, ANSWER_NOT_QUEUED_TEXT, ANSWERS_LEFT_OUT_AFTER},
    {RECEIVED_FROM_DEVICE, REPEATED_CONNECT_TEXT, PACKETS_LEFT_OUT_AFTER},
}};

}  // namespace

int64_t CSimulatedServer::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch()).count();
}

bool CSimulatedServer::ShowRepeat(Shard& shard, DeviceRecord& record, RepeatKind kind) {
    RepeatLimit& limit = LimitOf(ExtrasOf(record).repeats, kind);
    const int64_t now = NowMs();
    if (!WithinRepeatPeriod(limit, now)) {
        limit.shownAt = now;
        if (limit.leftOut == 0) return true;
        // The count no timer has said yet is this second's entry; this one is counted for the next.
        ReportLeftOut(record, kind);
    }
    ++limit.leftOut;
    if (!limit.reportArmed) ArmLeftOutReport(LoopOf(shard), record, kind);
    return false;
}

void CSimulatedServer::ArmLeftOutReport(size_t loop, DeviceRecord& record, RepeatKind kind) {
    RepeatLimit& limit = LimitOf(record.extras->repeats, kind);
    const int64_t rest = std::clamp<int64_t>(limit.shownAt + REPEAT_PERIOD_MS - NowMs(), 1, REPEAT_PERIOD_MS);
    limit.reportArmed = socket_.PostAfter(loop, std::chrono::milliseconds(rest),
                                          [this, loop, socket = record.socket, kind] {
                                              DeviceRecord* found = Find(shards_[loop], socket);
                                              if (found == nullptr) return;  // said as it went
                                              RepeatLimit& armed = LimitOf(found->extras->repeats, kind);
                                              armed.reportArmed = false;
                                              // The server's clock rules: a test's may not have moved yet.
                                              if (WithinRepeatPeriod(armed, NowMs())) {
                                                  ArmLeftOutReport(loop, *found, kind);
                                                  return;
                                              }
                                              if (armed.leftOut == 0) return;
                                              ReportLeftOut(*found, kind);
                                              armed.shownAt = NowMs();  // the report is this second's entry
                                          });
}

void CSimulatedServer::ReportLeftOut(DeviceRecord& record, RepeatKind kind) {
    if (!record.extras) return;
    RepeatLimit& limit = LimitOf(record.extras->repeats, kind);
    if (limit.leftOut == 0) return;
    const RepeatWording& wording = REPEAT_WORDINGS[static_cast<size_t>(kind)];
    std::string what(wording.what);
    what.append(LEFT_OUT_TEXT_BEFORE).append(std::to_string(limit.leftOut)).append(wording.leftOut);
    limit.leftOut = 0;
    ServerLogFacts facts;
    if (log_.WantsFacts()) {
        facts = DeviceFacts(wording.verb == RECEIVED_FROM_DEVICE, record.deviceId, record.address, record.port);
    }
    KeepEntry(DeviceEntry(wording.verb, record.deviceId, record.address, record.port, what), std::move(facts));
}

void CSimulatedServer::ReportAllLeftOut(DeviceRecord& record) {
    for (size_t kind = 0; kind < REPEAT_KINDS; ++kind) ReportLeftOut(record, static_cast<RepeatKind>(kind));
}

}  // namespace jrv
