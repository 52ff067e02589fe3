// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Hex text both ways on a 3 MiB packet, and stream framing of small packets,
// each beside a plain memcpy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/frame.h"
#include "codec/hex_text.h"

namespace {

constexpr size_t PACKET_BYTES = 3 * 1024 * 1024;

std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    const auto bytes = RandomBytes(PACKET_BYTES);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

// Throughput in packet bytes.
void BM_BytesToHexText(benchmark::State& state) {
    const auto bytes = RandomBytes(PACKET_BYTES);
    for (auto _ : state) {
        std::string text = jrv::BytesToHexText(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BytesToHexText)->Unit(benchmark::kMillisecond);

// The same text into a string kept from one pass to the next, as a reused
// buffer is written; its floor is a memcpy of the 15 MiB it writes.
void BM_AppendHexText(benchmark::State& state) {
    const auto bytes = RandomBytes(PACKET_BYTES);
    std::string text;
    for (auto _ : state) {
        text.clear();
        jrv::AppendHexText(text, bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_AppendHexText)->Unit(benchmark::kMillisecond);

// A packet that stays in cache, as the client renders each received one.
void BM_BytesToHexTextSmall(benchmark::State& state) {
    const auto bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = jrv::BytesToHexText(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BytesToHexTextSmall)->Arg(16)->Arg(200)->Arg(4000);

// The floor for reading hex text back: a copy of the text itself (15 MiB), not
// of the 3 MiB it turns into.
void BM_MemcpyText(benchmark::State& state) {
    const std::string text = jrv::BytesToHexText(RandomBytes(PACKET_BYTES));
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyText)->Unit(benchmark::kMillisecond);

// Throughput in text bytes.
void BM_HexTextToBytes(benchmark::State& state) {
    const std::string text = jrv::BytesToHexText(RandomBytes(PACKET_BYTES));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        const bool ok = jrv::HexTextToBytes(text, bytes);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HexTextToBytes)->Unit(benchmark::kMillisecond);

// Frames per second over a stream of small packets of mixed shapes.
void BM_CheckFrame(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> packets = {
        {0xC0, 0x00},
        {0x90, 0x04, 0x40, 0x01, 0x02, 0x00},
        {0x30, 0x07, 0x00, 0x02, 'A', 'B', 1, 2, 3},
        {0x80, 0x80, 0x01},  // a 128-byte body announced, two length bytes
    };
    std::vector<uint8_t> big = packets[3];
    big.resize(3 + 128, 0);
    size_t i = 0;
    for (auto _ : state) {
        const auto& packet = (i & 3) == 3 ? big : packets[i & 3];
        benchmark::DoNotOptimize(jrv::CheckFrame(packet));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CheckFrame);

}  // namespace

BENCHMARK_MAIN();
