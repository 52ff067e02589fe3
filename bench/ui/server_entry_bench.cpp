// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What the network thread spends handing the server page the entry of a
// 16 MiB save (its hex text, 80 MB): read back from the text, as the page once
// did, against taken with the facts the server made beside it (made here as
// the server makes them, the packet shared).
//
//   build/release/bench/ui/ui_bench --benchmark_filter=BM_PageTakesA16MiBEntry
#include <benchmark/benchmark.h>

#include <chrono>

#include "codec/hex_text.h"
#include "server/received_entry.h"
#include "server/server_texts.h"
#include "ui/server_log_entry.h"

namespace jrv {
namespace {

constexpr size_t SAVE_SIZE = size_t{16} << 20;

struct LargeEntry {
    LargeEntry() {
        std::vector<uint8_t> bytes(SAVE_SIZE);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
        bytes[0] = 0x80;
        packet = SharedBytes(std::move(bytes));
        text = "[10:00:00]" + DeviceLogLine(RECEIVED_FROM_DEVICE, "dev-big", "127.0.0.1", 40000, "成功接收存储数据");
        text += "\r\n";
        AppendHexText(text, packet);
        text += "\r\n\r\n\r\n";
    }
    SharedBytes packet;
    std::string text;
};

// range(0): 0 read back from the text, 1 taken with its facts. Timed by hand
// around the handing alone: copying and freeing 80 MB around it is not, and
// a fixed count of iterations keeps that from running for minutes.
void BM_PageTakesA16MiBEntry(benchmark::State& state) {
    static const LargeEntry entry;
    const bool facts = state.range(0) != 0;
    for (auto _ : state) {
        std::string text = entry.text;  // what the server hands over, moved in
        const auto start = std::chrono::steady_clock::now();
        LogEntry taken = facts ? ServerLogEntryOf(std::move(text),
                                                  ReceivedFacts("dev-big", "127.0.0.1", 40000, entry.packet, &entry.packet))
                               : ServerLogEntryOf(std::move(text));
        benchmark::DoNotOptimize(taken.packet.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (taken.packet.size() != SAVE_SIZE) state.SkipWithError("the packet was not taken whole");
    }
}
BENCHMARK(BM_PageTakesA16MiBEntry)->Arg(0)->Arg(1)->ArgName("facts")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10);

}  // namespace
}  // namespace jrv
