// Received throughput of CCloudClient on loopback (framing, hex text and the
// notification of every packet) next to a plain socket read of the same bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "client/cloud_client.h"

namespace jrv {
namespace {

constexpr size_t STREAM_BYTES = 8 << 20;

// Save-data-like packets of the given size, back to back, about STREAM_BYTES in all.
std::vector<uint8_t> PacketStream(size_t packetSize, size_t& packetCount) {
    std::vector<uint8_t> packet{0x80};
    size_t remaining = packetSize - 2;
    while (1 + (packet.size()) + remaining > packetSize) --remaining;  // make room for length bytes
    for (;;) {
        packet.resize(1);
        for (uint32_t value = static_cast<uint32_t>(remaining);;) {
            const uint8_t byte = value & 0x7F;
            value >>= 7;
            packet.push_back(value ? byte | 0x80 : byte);
            if (!value) break;
        }
        if (packet.size() + remaining <= packetSize) break;
        --remaining;
    }
    remaining = packetSize - packet.size();
    for (size_t i = 0; i < remaining; ++i) packet.push_back(static_cast<uint8_t>(i * 7));
    packetCount = STREAM_BYTES / packet.size();
    std::vector<uint8_t> stream;
    stream.reserve(packetCount * packet.size());
    for (size_t i = 0; i < packetCount; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
    return stream;
}

class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 4) != 0)
            throw std::runtime_error("listen");
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(m_fd); }
    int Port() const { return m_port; }
    int Accept() const { return accept(m_fd, nullptr, nullptr); }

private:
    int m_fd = -1;
    int m_port = 0;
};

void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send");
        sent += static_cast<size_t>(n);
    }
}

void Report(benchmark::State& state, size_t packetCount, size_t streamBytes) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packetCount));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * streamBytes));
}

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
    CCloudClient client(events);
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

// The same bytes read by a plain blocking socket in chunks of range(1) bytes.
void BM_PlainRead(benchmark::State& state) {
    size_t packetCount = 0;
    const std::vector<uint8_t> stream = PacketStream(static_cast<size_t>(state.range(0)), packetCount);
    Listener listener;
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener.Port()));
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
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
BENCHMARK(BM_PlainRead)
    ->ArgsProduct({{16, 200, 4000}, {1024, 16384}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jrv

BENCHMARK_MAIN();
