// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What one more entry costs the traffic log and the server log when they
// already hold 1,000 and 1,000,000 entries: a log that grows at the front must
// not get slower as it grows. Each run fills a fresh log (untimed), then times
// ENTRIES_TIMED further entries, so the size barely moves while measured.
#include <benchmark/benchmark.h>

#include <string>

#include "client/traffic_log.h"
#include "codec/hex_text.h"
#include "server/server_log.h"

namespace {

constexpr int ENTRIES_TIMED = 1000;

// A save-data packet of 32 bytes, as the debugger logs it.
const std::string& PacketText() {
    static const std::string text = [] {
        std::vector<uint8_t> bytes(32);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        return jrv::BytesToHexText(bytes);
    }();
    return text;
}

// A ping as the server logs it.
const std::string& ServerText() {
    static const std::string text =
        " 接收到设备dev-000001 [127.0.0.1:50000] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n";
    return text;
}

void BM_TrafficLogEntry(benchmark::State& state) {
    jrv::CTrafficLog log;
    const jrv::LogTime time{12, 34, 56, 789};
    for (int64_t i = 0; i < state.range(0); ++i) log.AddEntry(time, PacketText());
    for (auto _ : state) {
        log.AddEntry(time, PacketText());
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = static_cast<double>(log.EntryCount());
}
BENCHMARK(BM_TrafficLogEntry)->Arg(1000)->Arg(1000000)->Iterations(ENTRIES_TIMED)->Unit(benchmark::kNanosecond);

void BM_ServerLogEntry(benchmark::State& state) {
    jrv::CServerLog log;
    for (int64_t i = 0; i < state.range(0); ++i) jrv::AddAlone(log, jrv::EntryOf(ServerText()));
    for (auto _ : state) {
        jrv::AddAlone(log, jrv::EntryOf(ServerText()));
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = static_cast<double>(log.EntryCount());
}
BENCHMARK(BM_ServerLogEntry)->Arg(1000)->Arg(1000000)->Iterations(ENTRIES_TIMED)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
