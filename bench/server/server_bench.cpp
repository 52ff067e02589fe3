// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server logic's costs without the network: adding a log entry to logs of
// different sizes (it must not grow with them), and handling one ping.
#include <benchmark/benchmark.h>

#include "codec/device_builders.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"

namespace jrv {
namespace {

constexpr std::string_view ENTRY = " 接收到设备D1 [127.0.0.1:50000] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n";

void BM_AddLogEntry(benchmark::State& state) {
    CServerLog log;
    for (int64_t i = 0; i < state.range(0); ++i) AddAlone(log, EntryOf(ENTRY));
    for (auto _ : state) AddAlone(log, EntryOf(ENTRY));
    benchmark::DoNotOptimize(log.EntryCount());
}
BENCHMARK(BM_AddLogEntry)->Arg(0)->Arg(10000)->Arg(200000);

// A connected device's ping through OnClientData: framing, analysis, rule,
// answer (to a socket the transport does not watch) and log entry.
void BM_HandlePing(benchmark::State& state) {
    CTCPSocket socket;
    CSimulatedServer server(socket);
    server.Log().SetKeepEntries(false);
    ClientEvent event;
    event.kind = CLIENT_CONNECTED;
    event.socket = 1;
    event.address = "127.0.0.1";
    event.port = 50000;
    server.OnClientEvent(event);
    event.kind = 0;
    const PacketPtr connect = PacketConnectApiKey("D1", "key");
    event.data = connect->data;
    server.OnClientData(event, static_cast<int>(connect->writePos));
    const PacketPtr ping = PacketPing();
    event.data = ping->data;
    for (auto _ : state) server.OnClientData(event, static_cast<int>(ping->writePos));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlePing);

}  // namespace
}  // namespace jrv

BENCHMARK_MAIN();
