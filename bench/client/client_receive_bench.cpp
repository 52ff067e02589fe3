// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Received throughput of CCloudClient on loopback next to a plain blocking
// recv loop of the same bytes in the client's receive size: framing, the hex
// text of every packet and one notification per receive, through the message
// sets' traffic watch as the window and `send` have it; with Qt, also the
// window's path, one queued call per receive into an event loop carrying the
// texts (offscreen: no window is shown, only the event loop runs).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#ifdef JRV_BENCH_WITH_QT
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#endif

#include "client/cloud_client.h"
#include "codec/hex_text.h"
#include "loopback_stream.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

using bench::Listener;
using bench::PacketStream;
using bench::WriteAll;

constexpr size_t CLIENT_RECEIVE_SIZE = 262144;  // what the client asks of each receive

void Report(benchmark::State& state, size_t packetCount, size_t streamBytes) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packetCount));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * streamBytes));
}

// The notification renders each packet's text, as the send command or a test does.
void BM_ClientReceive(benchmark::State& state) {
    size_t packetCount = 0;
    const std::vector<uint8_t> stream = PacketStream(static_cast<size_t>(state.range(0)), packetCount);
    Listener listener;
    std::atomic<size_t> received{0};
    CloudClientEvents events;
    events.packetsReceived = [&](const ReceivedPackets& packets) {
        for (size_t i = 0; i < packets.Count(); ++i) benchmark::DoNotOptimize(packets.HexText(i).data());
        if (received.fetch_add(packets.Count(), std::memory_order_relaxed) + packets.Count() == packetCount)
            received.notify_one();
    };
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents(std::move(events), watch));
    client.SetServer("127.0.0.1", listener.Port());
    client.SendPacket({}, "");  // connects, sends nothing
    const int server = listener.Accept();
    for (auto _ : state) {
        received = 0;
        std::thread writer([&] { WriteAll(server, stream); });
        for (size_t seen = received.load(); seen < packetCount; seen = received.load()) received.wait(seen);
        writer.join();
    }
    Report(state, packetCount, stream.size());
    close(server);
}

#ifdef JRV_BENCH_WITH_QT
// What the debugger page does: each receive's bytes carried to the UI thread in
// one queued call, where the packets' texts are rendered (the page then adds
// each to its log, which is the page's cost, not the client's).
void BM_ClientReceiveQueued(benchmark::State& state) {
    size_t packetCount = 0;
    const std::vector<uint8_t> stream = PacketStream(static_cast<size_t>(state.range(0)), packetCount);
    Listener listener;
    QObject receiver;
    size_t delivered = 0;  // UI thread only
    std::string text;      // likewise
    QEventLoop* loop = nullptr;
    CloudClientEvents events;
    events.packetsReceived = [&](const ReceivedPackets& packets) {
        QMetaObject::invokeMethod(
            &receiver,
            [&, copy = ReceivedCopy(packets)] {
                copy.ForEachText(text, [&](std::string_view packetText) { benchmark::DoNotOptimize(packetText.data()); });
                delivered += copy.Count();
                if (delivered == packetCount) loop->quit();
            },
            Qt::QueuedConnection);
    };
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents(std::move(events), watch));
    client.SetServer("127.0.0.1", listener.Port());
    client.SendPacket({}, "");
    const int server = listener.Accept();
    for (auto _ : state) {
        delivered = 0;
        QEventLoop running;
        loop = &running;
        std::thread writer([&] { WriteAll(server, stream); });
        running.exec();
        writer.join();
    }
    Report(state, packetCount, stream.size());
    close(server);
}
#endif

// The same bytes read by a plain blocking socket in chunks of range(1) bytes.
void BM_PlainRead(benchmark::State& state) {
    size_t packetCount = 0;
    const std::vector<uint8_t> stream = PacketStream(static_cast<size_t>(state.range(0)), packetCount);
    Listener listener;
    const int client = listener.Connect();
    const int server = listener.Accept();
    std::vector<uint8_t> chunk(static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        std::thread writer([&] { WriteAll(server, stream); });
        for (size_t got = 0; got < stream.size();) {
            const ssize_t n = recv(client, chunk.data(), chunk.size(), 0);
            if (n <= 0) throw std::runtime_error("recv");
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(chunk.data());
        writer.join();
    }
    Report(state, packetCount, stream.size());
    close(server);
    close(client);
}

// Packet sizes: a ping answer's neighbourhood, a typical save data, a large one.
BENCHMARK(BM_ClientReceive)->Arg(16)->Arg(200)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);
#ifdef JRV_BENCH_WITH_QT
BENCHMARK(BM_ClientReceiveQueued)->Arg(16)->Arg(200)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_PlainRead)
    ->ArgsProduct({{16, 200, 4000}, {static_cast<int64_t>(CLIENT_RECEIVE_SIZE)}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jrv

int main(int argc, char** argv) {
#ifdef JRV_BENCH_WITH_QT
    QCoreApplication application(argc, argv);  // the event loop the queued calls go to
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
