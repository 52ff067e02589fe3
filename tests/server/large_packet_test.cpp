// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Large packets go to the packet worker: what the server logs and answers for
// them is what it would for a packet handled where it came, in the same order,
// and the devices beside them keep being answered.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "server/device_transport.h"
#include "server/entry_body.h"
#include "server/server_texts.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

// A transport for a server whose handlers run on no network thread: there
// every packet is handled as it comes, which makes it the reference.
class RecordingTransport : public CDeviceTransport {
public:
    int SendTo(SocketHandle socket, std::span<const uint8_t> bytes) override {
        (void)socket;
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }
    void CloseClient(SocketHandle socket) override {
        (void)socket;
        closed = true;
    }
    Packet sent;
    bool closed = false;
};

struct Outcome {
    std::vector<std::string> entries;  // without their stamps
    Packet answers;
    bool closed = false;
};

// The entry's text as the log's writer writes it: its body made piece by piece.
std::string WrittenText(ServerEntry&& entry) {
    std::string text = std::move(entry.text);
    if (entry.body != nullptr) {
        StreamBody(*entry.body, [&](std::string_view piece) {
            EXPECT_LE(piece.size(), BODY_PIECE);
            text.append(piece);
            return true;
        });
    }
    return text;
}

// Where the log takes entries with bodies, as serve's writer does: each written as the writer would.
void TakeBodies(CServerLog& log, std::function<void(std::string&& text, bool hadBody)> take) {
    log.SetKeepEntries(false);
    log.SetBatchListener([take = std::move(take)](std::vector<ServerEntry>&& batch, TurnRelease written) {
        for (ServerEntry& entry : batch) {
            const bool hadBody = entry.body != nullptr;
            take(WrittenText(std::move(entry)), hadBody);
        }
        if (written) written();
    });
}

// The same bytes from the same address, handled where they come, in pieces
// of `chunk` bytes; then the device leaves, unless the server closed it.
// With bodies, the log takes entries with bodies.
Outcome HandledInPlace(const Packet& stream, uint16_t port, size_t chunk = RECEIVE_CHUNK,
                       size_t dataLimit = NO_LOG_DATA_LIMIT, bool bodies = false) {
    RecordingTransport transport;
    CSimulatedServer server(transport);
    server.SetLogDataLimit(dataLimit);
    Outcome outcome;
    server.Log().SetEntryListener([&](std::string_view entry) { outcome.entries.emplace_back(entry.substr(10)); });
    if (bodies) TakeBodies(server.Log(), [&](std::string&& text, bool) { outcome.entries.push_back(text.substr(10)); });
    ClientEvent event;
    event.kind = CLIENT_CONNECTED;
    event.socket = 1;
    event.address = "127.0.0.1";
    event.port = port;
    server.OnClientEvent(event);
    event.kind = 0;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        event.data = stream.data() + at;
        server.OnClientData(event, static_cast<int>(std::min(chunk, stream.size() - at)));
    }
    outcome.answers = transport.sent;
    outcome.closed = transport.closed;
    if (!outcome.closed) {
        event.kind = CLIENT_DISCONNECTED;  // then the device leaves
        server.OnClientEvent(event);
    }
    return outcome;
}

Packet SaveAnswer(uint16_t number) {
    return {0x90, 0x04, 0x40, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 0x00};
}

// A binary save whose description is no JSON text.
Packet BrokenDescription(Packet save) {
    *std::find(save.begin(), save.end(), static_cast<uint8_t>('{')) = 'x';
    return save;
}

struct StreamCase {
    const char* name;
    Packet stream;  // from the connection's first byte
};

std::vector<StreamCase> LargeStreams() {
    const Packet connect = ConnectPacket("big");
    const std::string longKey(40000, 'k');
    return {
        {"binary save, acknowledged", Join(connect, BinarySave(7, size_t{1} << 20))},
        {"binary save for another device: its forward image", Join(connect, BinarySave(8, 200000, "7"))},
        {"save, then a ping in the same send", Join(Join(connect, BinarySave(9, 100000)), PingPacket())},
        {"two saves back to back", Join(Join(connect, BinarySave(1, 70000)), BinarySave(2, 80000))},
        {"a large save before the connect request", BinarySave(3, 100000)},
        {"a large save the analysis finds fault with", Join(connect, BrokenDescription(BinarySave(4, 100000)))},
        {"a large connect request", Bytes(PacketConnectApiKey(std::string(40000, 'd'), longKey))},
    };
}

class LargePacketTest : public ServerFixture {
protected:
    // The stream sent by the device gets the expected answers and entries,
    // the entries after the `seen` ones (counted on); then the device goes.
    void ExpectServed(TestDevice& device, const Packet& stream, const Outcome& expected, size_t& seen) {
        ASSERT_TRUE(device.Send(stream));
        EXPECT_EQ(device.Read(expected.answers.size()), expected.answers);
        if (expected.closed) {
            EXPECT_TRUE(device.WaitClosed());
        } else {
            device.Close();
        }
        for (size_t i = 0; i < expected.entries.size(); ++i) {
            const std::string entry = WaitEntry(seen + i + 1);
            EXPECT_EQ(entry.size(), expected.entries[i].size()) << "entry " << i;
            EXPECT_TRUE(entry == expected.entries[i]) << "entry " << i << ": " << entry.substr(0, 200);
        }
        seen += expected.entries.size();
        ASSERT_TRUE(WaitFor([&] { return server->Devices().empty(); }));
    }
};

TEST_F(LargePacketTest, LargePacketsAreLoggedAndAnsweredAsIfHandledWhereTheyCame) {
    const std::vector<StreamCase> cases = LargeStreams();
    size_t seen = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestDevice device;
        ASSERT_TRUE(device.Connect(port));
        // Where the device stays, a probe follows: its answer, last, shows that nothing else came.
        const bool stays = !HandledInPlace(test.stream, device.LocalPort()).closed;
        const Packet stream = stays ? Join(test.stream, SaveDataPacket(std::nullopt, PROBE_NUMBER)) : test.stream;
        const Outcome expected = HandledInPlace(stream, device.LocalPort());
        // Handed over in one piece, the packets are taken where they lie: the same outcome.
        const Outcome whole = HandledInPlace(stream, device.LocalPort(), stream.size());
        EXPECT_TRUE(whole.entries == expected.entries);
        EXPECT_EQ(whole.answers, expected.answers);
        EXPECT_EQ(whole.closed, expected.closed);
        ASSERT_NO_FATAL_FAILURE(ExpectServed(device, stream, expected, seen));
    }
    EXPECT_EQ(EntryCount(), seen);
}

// Where the log takes bodies (serve's writer), a large packet's entries keep
// its bytes and are written from them a piece at a time: byte for byte the
// entries made whole, whether the worker made them or the packet was handled
// where it came, and with a data limit that leaves bytes out too.
TEST_F(LargePacketTest, EntriesWrittenFromTheirBodiesAreTheEntriesMadeWhole) {
    std::atomic<size_t> bodies{0};
    OnServer([&] {
        TakeBodies(server->Log(), [&](std::string&& text, bool hadBody) {
            bodies += hadBody ? 1 : 0;
            {
                std::lock_guard guard(lock);
                entries.push_back(std::move(text));
            }
            changed.notify_all();
        });
    });
    const std::vector<StreamCase> cases = LargeStreams();
    size_t seen = 0;
    for (const size_t limit : {NO_LOG_DATA_LIMIT, size_t{70000}}) {
        OnServer([&] { server->SetLogDataLimit(limit); });
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.name) + ", data limit " + std::to_string(limit));
            TestDevice device;
            ASSERT_TRUE(device.Connect(port));
            const uint16_t from = device.LocalPort();
            const bool stays = !HandledInPlace(test.stream, from, RECEIVE_CHUNK, limit).closed;
            const Packet stream = stays ? Join(test.stream, SaveDataPacket(std::nullopt, PROBE_NUMBER)) : test.stream;
            const Outcome whole = HandledInPlace(stream, from, RECEIVE_CHUNK, limit);
            const Outcome inPlace = HandledInPlace(stream, from, RECEIVE_CHUNK, limit, true);
            EXPECT_TRUE(inPlace.entries == whole.entries);
            ASSERT_NO_FATAL_FAILURE(ExpectServed(device, stream, whole, seen));
        }
    }
    EXPECT_EQ(EntryCount(), seen);
    EXPECT_GE(bodies.load(), 2 * cases.size());  // the large ones' entries had bodies indeed
}

// Every entry behind a large packet's waits until the log's reader has taken
// it: a second large packet whose entries would put much more text ahead of
// the others waits, not read, until the first's are written; with a data
// limit their text is small, and both go on at once.
TEST_F(LargePacketTest, ALargePacketWaitsWhileTheLogHasMuchOfItsTextStillToWrite) {
    constexpr size_t SAVE = size_t{7} << 20;  // 70 MiB of hex text in its entries: beyond LOG_TEXT_AHEAD
    std::vector<TurnRelease> held;            // the large entries' releases: as if still being written
    std::atomic<size_t> large{0};
    OnServer([&] {
        server->Log().SetKeepEntries(false);
        server->Log().SetBatchListener([&](std::vector<ServerEntry>&& batch, TurnRelease written) {
            const bool body = batch.size() == 1 && batch.front().body != nullptr;
            {
                std::lock_guard guard(lock);
                for (ServerEntry& entry : batch) entries.push_back(WholeText(std::move(entry)));
                if (body) held.push_back(std::move(written));
            }
            changed.notify_all();
            if (body) {
                ++large;
            } else if (written) {
                written();
            }
        });
    });
    const auto waiting = [&](std::string_view deviceId) {
        return WaitFor([&] {
            for (const DeviceRecord& record : server->Devices()) {
                if (record.deviceId == deviceId) return record.budgetWait;
            }
            return false;
        });
    };
    const auto releaseAll = [&] {
        std::vector<TurnRelease> releases;
        {
            std::lock_guard guard(lock);
            releases.swap(held);
        }
        for (TurnRelease& release : releases) release();
    };
    TestDevice first;
    TestDevice second;
    ConnectAs(first, "first");
    ConnectAs(second, "second");
    ASSERT_TRUE(first.Send(BinarySave(1, SAVE)));
    ASSERT_TRUE(WaitFor([&] { return large.load() == 1; }));
    ASSERT_TRUE(second.Send(BinarySave(2, SAVE)));
    EXPECT_TRUE(waiting("second"));
    EXPECT_EQ(large.load(), 1u);
    releaseAll();
    EXPECT_EQ(first.Read(6), SaveAnswer(1));
    ASSERT_TRUE(WaitFor([&] { return large.load() == 2; }));
    releaseAll();
    EXPECT_EQ(second.Read(6), SaveAnswer(2));

    OnServer([this] { server->SetLogDataLimit(4096); });
    ASSERT_TRUE(first.Send(BinarySave(3, SAVE)));
    ASSERT_TRUE(second.Send(BinarySave(4, SAVE)));
    ASSERT_TRUE(WaitFor([&] { return large.load() == 4; }));  // both held at once
    releaseAll();
    EXPECT_EQ(first.Read(6), SaveAnswer(3));
    EXPECT_EQ(second.Read(6), SaveAnswer(4));
}

// A small fleet pings back to back while one device sends saves just under
// the packet limit: each save is answered and logged, in order, and the fleet
// loses no answer. Its round trips are shown, not judged.
TEST_F(LargePacketTest, SavesJustUnderTheLimitAreAnsweredAndLoggedWhileAFleetPings) {
    constexpr size_t LIMIT = size_t{2} << 20;  // scaled down from 16 MiB: far beyond what the worker takes
    constexpr int FLEET = 8;
    constexpr uint16_t SAVES = 3;
    OnServer([this] { server->SetMaxPacket(LIMIT); });
    std::vector<std::unique_ptr<TestDevice>> fleet;
    for (int i = 0; i < FLEET; ++i) {
        fleet.push_back(std::make_unique<TestDevice>());
        ConnectAs(*fleet.back(), "fleet-" + std::to_string(i));
    }
    TestDevice big;
    ConnectAs(big, "big");

    std::atomic<bool> saving{true};
    std::atomic<int> failures{0};
    std::vector<std::vector<double>> trips(FLEET);
    std::vector<std::thread> pingers;
    for (int i = 0; i < FLEET; ++i) {
        pingers.emplace_back([&, i] {
            while (saving) {
                const auto sent = std::chrono::steady_clock::now();
                if (!fleet[static_cast<size_t>(i)]->Send(PingPacket()) ||
                    fleet[static_cast<size_t>(i)]->Read(2) != Packet{0xD0, 0x00}) {
                    ++failures;
                    return;
                }
                trips[static_cast<size_t>(i)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            }
        });
    }
    std::vector<Packet> sent;
    for (uint16_t number = 1; number <= SAVES; ++number) {
        sent.push_back(BinarySave(number, LIMIT - 64));
        ASSERT_TRUE(big.Send(sent.back()));
        EXPECT_EQ(big.Read(6), SaveAnswer(number));
    }
    saving = false;
    for (auto& pinger : pingers) pinger.join();
    EXPECT_EQ(failures.load(), 0);

    std::vector<double> all;
    for (const auto& each : trips) {
        EXPECT_FALSE(each.empty());
        all.insert(all.end(), each.begin(), each.end());
    }
    ASSERT_FALSE(all.empty());
    std::sort(all.begin(), all.end());
    std::printf("[ latency  ] fleet of %d beside %u saves of %zu KiB: %zu pings, p99 %.2f ms, max %.2f ms\n", FLEET,
                SAVES, LIMIT / 1024, all.size(), all[all.size() * 99 / 100], all.back());

    // Each save's entry, whole and in order.
    std::vector<std::string> saves;
    {
        std::lock_guard guard(lock);
        for (const std::string& entry : entries) {
            if (entry.find("设备big [") != std::string::npos && entry.size() > LIMIT) saves.push_back(entry);
        }
    }
    ASSERT_EQ(saves.size(), SAVES);
    for (size_t i = 0; i < SAVES; ++i) {
        // Its head, message number included, as the entry shows the packet.
        EXPECT_NE(saves[i].find(BytesToHexText(std::span(sent[i]).first(8))), std::string::npos) << i;
    }
}

// The device resets, or the server stops, while the device's packet is at
// the worker: nothing of it is touched after it went, and the server goes on.
TEST_F(LargePacketTest, ADeviceOrTheServerGoingWhileAPacketIsAtTheWorker) {
    TestDevice gone;
    ConnectAs(gone, "gone");
    ASSERT_TRUE(gone.Send(BinarySave(1, size_t{1} << 20)));
    const linger abort{1, 0};
    setsockopt(gone.Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    gone.Close();
    // Its leaving is its last entry, after its save's if the save came whole.
    {
        std::unique_lock guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] {
            return !entries.empty() && entries.back().find(DEVICE_LEFT_TEXT) != std::string::npos;
        }));
    }
    ASSERT_TRUE(WaitFor([this] { return server->Devices().empty(); }));
    TestDevice good;
    ConnectAs(good, "good");
    ASSERT_TRUE(good.Send(PingPacket()));
    EXPECT_EQ(good.Read(2), (Packet{0xD0, 0x00}));

    ASSERT_TRUE(good.Send(BinarySave(2, size_t{1} << 20)));
    socket.Stop();  // the packet may be anywhere on its way: at the worker, coming back, answered
}

}  // namespace
}  // namespace jrv::test
