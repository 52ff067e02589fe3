// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Hostile devices on real connections: whatever they send, or fail to send or
// read, a well-behaved device keeps getting every answer, the server forgets
// them when they go, and what it holds for them stays bounded.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "server/server_texts.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

const Packet CONNECT_ACCEPTED{0x20, 0x02, 0x00, 0x00};
const Packet PING_ANSWER{0xD0, 0x00};

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A device whose connection holds little on the way to it: a small receive
// buffer and small segments, so answers it never reads back up into the
// server within a few thousand packets.
constexpr LinkSizes NARROW{2048, 536};

uint16_t PortOf(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                         : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return got == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

// The server runs in this process: its accepted socket for the device on
// devicePort is one of our descriptors.
bool ShrinkServerSendBuffer(int serverPort, uint16_t devicePort) {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return false;
    bool done = false;
    while (const dirent* entry = readdir(directory)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || PortOf(fd, false) != serverPort || PortOf(fd, true) != devicePort) continue;
        const int small = 4096;
        done = setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0;
    }
    closedir(directory);
    return done;
}

// A narrow device logged in whose server end has a small send buffer too:
// a few thousand unread answers fill every buffer on the way.
void ConnectNarrowed(TestDevice& device, int port, std::string_view deviceId) {
    ASSERT_TRUE(device.Send(ConnectPacket(deviceId)));
    ASSERT_EQ(device.Read(4), CONNECT_ACCEPTED);
    ASSERT_TRUE(ShrinkServerSendBuffer(port, device.LocalPort()));
}

// Pings back to back, `bytes` of them.
Packet PingRun(size_t bytes) {
    Packet pings(bytes);
    for (size_t i = 0; i < pings.size(); i += 2) pings[i] = 0xC0;
    return pings;
}

class ServerFaultTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // As the headless server runs: entries are printed, not kept, so a
        // flood of packets does not grow the log.
        OnServer([this] {
            server->Log().SetKeepEntries(false);
            server->Log().SetEntryListener([this](std::string_view entry) {
                if (entry.find("设备flood [") != std::string_view::npos) ++floodAnswered;
                if (!collect) return;
                {
                    std::lock_guard guard(lock);
                    entries.emplace_back(entry);
                }
                changed.notify_all();
            });
        });
        ASSERT_TRUE(good.Connect(port));
        ASSERT_TRUE(good.Send(ConnectPacket("good")));
        ASSERT_EQ(good.Read(4), CONNECT_ACCEPTED);
    }

    // One ping and one acknowledged save data, each answered in full.
    void ExpectGoodAnswered() {
        ASSERT_TRUE(good.Send(PingPacket()));
        ASSERT_EQ(good.Read(2), PING_ANSWER);
        number = static_cast<uint16_t>(number % 65535 + 1);  // 0 would mean no message number
        ASSERT_TRUE(good.Send(SaveDataPacket(std::nullopt, number)));
        ASSERT_EQ(good.Read(6), (Packet{0x90, 0x04, 0x40, static_cast<uint8_t>(number >> 8),
                                        static_cast<uint8_t>(number), 0x00}));
    }

    void ConnectHostile(TestDevice& device, std::string_view deviceId) {
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(device.Send(ConnectPacket(deviceId)));
        ASSERT_EQ(device.Read(4), CONNECT_ACCEPTED);
    }

    size_t DeviceCount() {
        return OnServer([this] { return server->Devices().size(); });
    }
    size_t PendingBytes() {
        return OnServer([this] {
            size_t bytes = 0;
            for (const DeviceRecord& record : server->Devices()) bytes += record.pending.size();
            return bytes;
        });
    }
    void Report(const char* what, size_t bytes) {
        RecordProperty(what, std::to_string(bytes));
        std::printf("[ memory   ] %s: %zu KiB\n", what, bytes / 1024);
    }

    TestDevice good;
    uint16_t number = 0;
    std::atomic<size_t> floodAnswered{0};  // log entries of the device named flood
    std::atomic<bool> collect{false};       // entries kept for WaitEntry too
};

// A reset (RST) rather than an orderly close.
void Reset(TestDevice& device) {
    const linger abort{1, 0};
    setsockopt(device.Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    device.Close();
}

TEST_F(ServerFaultTest, RandomBytesBeforeOrAfterTheConnectRequest) {
    std::mt19937 random(9);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        TestDevice hostile;
        if (i % 2 == 0) {
            ASSERT_TRUE(hostile.Connect(port));
        } else {
            ConnectHostile(hostile, "noise");
        }
        Packet noise(16384);
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
        hostile.Send(noise);  // may fail once the server has closed it
        ExpectGoodAnswered();
        hostile.Close();
    }
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    ExpectGoodAnswered();
}

TEST_F(ServerFaultTest, ResetInTheMiddleOfAPacket) {
    const Packet save = SaveDataPacket("7", 9);
    for (size_t cut = 1; cut < save.size(); cut += 3) {
        SCOPED_TRACE(cut);
        TestDevice hostile;
        ConnectHostile(hostile, "reset");
        ASSERT_TRUE(hostile.Send(std::span(save).first(cut)));
        ASSERT_TRUE(WaitFor([&] {
            for (const DeviceRecord& record : server->Devices())
                if (record.port == hostile.LocalPort()) return record.pending.size() == cut;
            return false;
        }));
        Reset(hostile);
        ExpectGoodAnswered();
    }
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    EXPECT_EQ(OnServer([this] { return server->Table().RowCount(); }), 1u);
    ExpectGoodAnswered();
}

TEST_F(ServerFaultTest, OneByteEvery50Milliseconds) {
    TestDevice slow;
    ASSERT_TRUE(slow.Connect(port));
    const Packet stream = Join(ConnectPacket("slow"), PingPacket());
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (uint8_t byte : stream) {
            if (!slow.Send(std::span(&byte, 1))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the fault itself: a slow sender
        }
        done = true;
    });
    int rounds = 0;
    while (!done) {
        ExpectGoodAnswered();
        ++rounds;
    }
    trickle.join();
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(slow.Read(4), CONNECT_ACCEPTED);
    EXPECT_EQ(slow.Read(2), PING_ANSWER);
}

TEST_F(ServerFaultTest, ConnectAndNeverSendUntilTheIdleCheck) {
    constexpr size_t SILENT = 200;
    std::vector<std::unique_ptr<TestDevice>> silent;
    for (size_t i = 0; i < SILENT; ++i) {
        silent.push_back(std::make_unique<TestDevice>());
        ASSERT_TRUE(silent.back()->Connect(port));
        // Within the listen backlog, so no connection waits for a SYN retry.
        if (i % 8 == 7) {
            ASSERT_TRUE(WaitFor([&] { return server->Devices().size() == i + 2; }));
        }
    }
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == SILENT + 1; }));
    ExpectGoodAnswered();
    EXPECT_EQ(PendingBytes(), 0u);

    // Past the idle limit, the good device speaks once more; the silent ones go.
    clockOffset = IDLE_LIMIT + 1;
    ExpectGoodAnswered();
    OnServer([this] { server->CheckIdleDevices(); });
    EXPECT_EQ(DeviceCount(), 1u);
    for (auto& device : silent) EXPECT_TRUE(device->WaitClosed());
    ExpectGoodAnswered();
}

TEST_F(ServerFaultTest, PingFloodWithoutReadingTheAnswers) {
    TestDevice flood(port, NARROW);
    ASSERT_TRUE(flood.Send(ConnectPacket("flood")));
    ASSERT_EQ(flood.Read(4), CONNECT_ACCEPTED);
    // The server's end of this one connection gets a small send buffer too, so
    // a few thousand unread answers fill every buffer on the way.
    ASSERT_TRUE(ShrinkServerSendBuffer(port, flood.LocalPort()));
    const size_t before = ResidentBytes();

    constexpr size_t FLOOD_PINGS = 10000;  // twice what those buffers hold
    std::thread sender([&] {
        Packet pings(4000);
        for (size_t i = 0; i < pings.size(); i += 2) pings[i] = 0xC0;
        for (size_t sent = 0; sent < FLOOD_PINGS && flood.Send(pings); sent += pings.size() / 2) {
        }
    });
    // The good device is answered all along, also once the flood's answers
    // have nowhere to go.
    while (floodAnswered < FLOOD_PINGS && !HasFatalFailure()) ExpectGoodAnswered();
    sender.join();

    // What waits for the device is bounded (256 KiB): large command pushes are
    // taken until it is full, then refused whole.
    const int row = OnServer([this] { return server->Table().FindDeviceId("flood"); });
    const std::string command(60000, 'x');
    int accepted = 0;
    std::string refusal;
    while (refusal.empty() && accepted < 10) {
        refusal = OnServer([&] { return server->PushCommand(row, command); });
        if (refusal.empty()) ++accepted;
    }
    EXPECT_EQ(refusal, PUSH_SEND_FAILED_TEXT);
    EXPECT_GE(accepted, 1);
    EXPECT_LE(accepted, 4);
    ExpectGoodAnswered();
    const size_t during = ResidentBytes();
    Report("resident growth under a ping flood", during > before ? during - before : 0);

    // When the device reads at last, every answer comes, then each command
    // taken, whole and in order.
    const Packet commandPacket = Bytes(PacketCommandRequest(COMMAND_ID, Packet(command.begin(), command.end())));
    const Packet got = flood.Read(2 * FLOOD_PINGS + accepted * commandPacket.size());
    ASSERT_EQ(got.size(), 2 * FLOOD_PINGS + accepted * commandPacket.size());
    for (size_t i = 0; i < FLOOD_PINGS; ++i) {
        if (got[2 * i] != 0xD0 || got[2 * i + 1] != 0x00) {
            ADD_FAILURE() << "answer " << i << " differs";
            break;
        }
    }
    for (int i = 0; i < accepted; ++i) {
        const auto at = got.begin() + static_cast<ptrdiff_t>(2 * FLOOD_PINGS + i * commandPacket.size());
        EXPECT_TRUE(std::equal(commandPacket.begin(), commandPacket.end(), at)) << "command " << i;
    }
    EXPECT_TRUE(NothingBeforeASaveAnswer(flood));
    flood.Close();
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    ExpectGoodAnswered();
}

TEST_F(ServerFaultTest, LargestRemainingLengthThenStall) {
    OnServer([this] { server->SetMaxPacket(SIZE_MAX); });  // held, not refused (the limit has its own test)
    constexpr size_t STALLED = 50;
    const Packet head{0x30, 0xFF, 0xFF, 0xFF, 0x7F};  // 268,435,455 bytes announced
    Packet start = head;
    start.resize(head.size() + 1000, 0x41);
    const size_t before = ResidentBytes();
    std::vector<std::unique_ptr<TestDevice>> stalled;
    for (size_t i = 0; i < STALLED; ++i) {
        stalled.push_back(std::make_unique<TestDevice>());
        TestDevice& device = *stalled.back();
        if (i % 2 == 0) {
            ConnectHostile(device, "stall");
            ASSERT_TRUE(device.Send(start));
        } else {
            // Before any connect request: an endless connect request.
            ASSERT_TRUE(device.Connect(port));
            Packet endless = start;
            endless[0] = 0x10;
            ASSERT_TRUE(device.Send(endless));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return server->Devices().size() == STALLED + 1; }));
    for (const auto& device : stalled)
        ASSERT_TRUE(WaitFor([&] {
            for (const DeviceRecord& record : server->Devices())
                if (record.port == device->LocalPort()) return record.pending.size() == start.size();
            return false;
        }));
    ExpectGoodAnswered();
    const size_t during = ResidentBytes();
    // The announced length reserves nothing: the server holds what came.
    EXPECT_EQ(PendingBytes(), STALLED * start.size());
    Report("resident growth with 50 stalled giant packets", during > before ? during - before : 0);
    for (auto& device : stalled) device->Close();
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    ExpectGoodAnswered();
}

}  // namespace
}  // namespace jrv::test

namespace jrv::test {
namespace {

Packet SaveAnswer(uint16_t number) {
    return {0x90, 0x04, 0x40, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 0x00};
}

const Packet CLOSE_MALFORMED{0x40, 0x01, 0x05};

// Scaled down from the 16 MiB default: the same rules at a size a test sends in a blink.
constexpr size_t TEST_MAX_PACKET = size_t{256} << 10;

struct LongPacketCase {
    const char* name;
    Packet head;       // sent first; closes the device when it announces too much
    size_t bodyBytes;  // then sent as far as the server takes them
    bool answered;
};

TEST_F(ServerFaultTest, PacketsBeyondTheLimitCloseTheirDeviceAsSoonAsTheLengthIsRead) {
    OnServer([this] { server->SetMaxPacket(TEST_MAX_PACKET); });
    collect = true;
    const Packet underLimit = BinarySave(7, TEST_MAX_PACKET - 64);
    const Packet overLimit = BinarySave(8, TEST_MAX_PACKET + 1);
    const LongPacketCase cases[] = {
        {"largest remaining length", {0x80, 0xFF, 0xFF, 0xFF, 0x7F}, 0, false},
        {"save one byte too long, length only", Packet(overLimit.begin(), overLimit.begin() + 5), 0, false},
        {"save just under the limit", underLimit, 0, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestDevice device;
        ConnectHostile(device, "big");
        const size_t before = EntryCount();
        ASSERT_TRUE(device.Send(test.head));
        if (test.answered) {
            EXPECT_EQ(device.Read(6), SaveAnswer(7));
        } else {
            // Nothing of the body has come: the length alone closes it.
            EXPECT_EQ(device.Read(3), CLOSE_MALFORMED);
            EXPECT_TRUE(device.WaitClosed());
            const std::string entry = WaitEntry(before + 1);
            EXPECT_NE(entry.find(std::string(PACKET_TOO_LONG_TEXT) + " (" + std::to_string(TEST_MAX_PACKET)),
                      std::string::npos)
                << entry;
        }
        ExpectGoodAnswered();
    }
    EXPECT_EQ(PendingBytes(), 0u);
}

TEST_F(ServerFaultTest, DevicesBeyondThePendingBudgetAreClosedAndTheServerGoesOn) {
    constexpr size_t BUDGET = size_t{64} << 10;
    constexpr size_t HELD = 20 << 10;  // each device's part of a packet: three fit, the fourth does not
    OnServer([this] {
        server->SetMaxPacket(TEST_MAX_PACKET);
        server->SetMaxPending(BUDGET);
    });
    collect = true;
    Packet part = BinarySave(1, TEST_MAX_PACKET - 64);
    part.resize(HELD);
    std::vector<std::unique_ptr<TestDevice>> holders;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        holders.push_back(std::make_unique<TestDevice>());
        ConnectHostile(*holders.back(), "holder");
        const size_t before = EntryCount();
        ASSERT_TRUE(holders.back()->Send(part));
        if (i < 3) {
            ASSERT_TRUE(WaitFor([&] {
                for (const DeviceRecord& record : server->Devices())
                    if (record.port == holders.back()->LocalPort()) return record.pending.size() == HELD;
                return false;
            }));
        } else {
            EXPECT_EQ(holders.back()->Read(3), CLOSE_MALFORMED);
            EXPECT_NE(WaitEntry(before + 1).find(PENDING_BUDGET_TEXT), std::string::npos);
        }
        EXPECT_LE(OnServer([this] { return server->PendingBudgetInUse(); }), BUDGET);
        ExpectGoodAnswered();
    }
    holders.clear();
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    EXPECT_EQ(OnServer([this] { return server->PendingBudgetInUse(); }), 0u);
}

// Twenty devices announce the largest length and send what they can: each is
// closed at its length, so the server holds next to nothing for them.
TEST_F(ServerFaultTest, GiantAnnouncementsHoldNothing) {
    constexpr size_t GIANTS = 20;
    const size_t before = ResidentBytes();
    std::vector<std::unique_ptr<TestDevice>> giants;
    std::vector<std::thread> senders;
    Packet stream{0x80, 0xFF, 0xFF, 0xFF, 0x7F};
    stream.resize(size_t{1} << 20, 0x41);  // 1 MiB each, scaled down from 50 MiB: the length closes it anyway
    for (size_t i = 0; i < GIANTS; ++i) {
        giants.push_back(std::make_unique<TestDevice>());
        ConnectHostile(*giants.back(), "giant");
        senders.emplace_back([&stream, device = giants.back().get()] { device->Send(stream); });
    }
    ExpectGoodAnswered();
    for (auto& sender : senders) sender.join();
    for (auto& giant : giants) EXPECT_TRUE(giant->WaitClosed());
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    const size_t during = ResidentBytes();
    Report("resident growth with 20 giant announcements", during > before ? during - before : 0);
    EXPECT_EQ(OnServer([this] { return server->PendingBudgetInUse(); }), 0u);
    ExpectGoodAnswered();
}

TEST_F(ServerFaultTest, ControlCharactersInADeviceIdAreEscapedInTheLog) {
    collect = true;
    const std::string forged = "x\r\n[00:00:00] forged [1.2.3.4:5] -- ok\x1B[2J";
    TestDevice device;
    ConnectHostile(device, forged);
    const std::string entry = WaitEntry(1);
    EXPECT_NE(entry.find("x\\r\\n[00:00:00] forged [1.2.3.4:5] -- ok"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\\x1B[2J ["), std::string::npos) << entry;
    EXPECT_EQ(entry.find('\x1B'), std::string::npos);
    // The first line holds the whole device line; only the log's own line ends follow.
    EXPECT_EQ(entry.find("\r\n"), entry.find(" -- 与服务器连接请求成功\r\n") + std::string(" -- 与服务器连接请求成功").size());
    // The table keeps the exact ID: a push names it byte for byte.
    EXPECT_NE(OnServer([&] { return server->Table().FindDeviceId(forged); }), NO_ROW);
}

// Ten devices flood pings and read nothing; the good device beside them is
// answered all along, within a few turns of their shares.
TEST_F(ServerFaultTest, TenNonReadingFloodsBesideAGoodDevice) {
    constexpr size_t FLOODS = 10;
    std::vector<std::unique_ptr<TestDevice>> floods;
    for (size_t i = 0; i < FLOODS; ++i) {
        floods.push_back(std::make_unique<TestDevice>(port, NARROW));
        ASSERT_TRUE(floods.back()->Send(ConnectPacket("flood")));
        ASSERT_EQ(floods.back()->Read(4), CONNECT_ACCEPTED);
        ASSERT_TRUE(ShrinkServerSendBuffer(port, floods.back()->LocalPort()));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (auto& flood : floods) {
        senders.emplace_back([&stop, device = flood.get()] {
            Packet pings(8000);
            for (size_t i = 0; i < pings.size(); i += 2) pings[i] = 0xC0;
            while (!stop && device->Send(pings)) {
            }
        });
    }
    std::vector<double> trips;
    for (int round = 0; round < 40 && !HasFatalFailure(); ++round) {
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(good.Send(PingPacket()));
        ASSERT_EQ(good.Read(2), PING_ANSWER);
        trips.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
    }
    stop = true;
    // Reset, not closed in order: the pings still on the way are dropped, so
    // the server need not work through them to see the end.
    const linger abort{1, 0};
    for (auto& flood : floods) {
        setsockopt(flood->Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        shutdown(flood->Descriptor(), SHUT_RDWR);  // ends a blocked send
    }
    for (auto& sender : senders) sender.join();
    for (auto& flood : floods) flood->Close();
    std::sort(trips.begin(), trips.end());
    const double p99 = trips[trips.size() * 99 / 100];
    RecordProperty("good device p99 ms beside ten floods", std::to_string(p99));
    std::printf("[ latency  ] good device beside ten floods: p99 %.2f ms over %zu pings\n", p99, trips.size());
    ASSERT_TRUE(WaitFor([this] { return server->Devices().size() == 1; }));
    ExpectGoodAnswered();
}

// A device whose answers find its send queue full: each such answer is
// logged as not sent, and the device stays served in order.
TEST(ServerQueueTest, AnswersThatFindTheQueueFullAreLoggedAsNotSent) {
    CTCPSocket socket;
    socket.SetMaxQueuedSend(4096);  // scaled down from 256 KiB: a few thousand answers fill it
    CSimulatedServer server(socket);
    std::atomic<size_t> unqueued{0};
    server.Log().SetKeepEntries(false);
    server.Log().SetEntryListener([&](std::string_view entry) {
        if (entry.find(ANSWER_NOT_QUEUED_TEXT) != std::string_view::npos) ++unqueued;
    });
    ASSERT_EQ(socket.Listen(0), 1);
    ASSERT_EQ(socket.StartThread(server), 1);
    const int port = socket.LocalPort();
    TestDevice flood(port, NARROW);
    ConnectNarrowed(flood, port, "flood");
    const Packet pings = PingRun(8000);
    std::thread sender([&] {
        for (int i = 0; i < 8 && flood.Send(pings); ++i) {
        }
    });
    TestDevice good;
    ASSERT_TRUE(good.Connect(port));
    ASSERT_TRUE(good.Send(ConnectPacket("good")));
    ASSERT_EQ(good.Read(4), CONNECT_ACCEPTED);
    for (int round = 0; unqueued == 0 && round < 5000; ++round) {
        ASSERT_TRUE(good.Send(PingPacket()));
        ASSERT_EQ(good.Read(2), PING_ANSWER);
    }
    shutdown(flood.Descriptor(), SHUT_RDWR);  // ends a blocked send
    sender.join();
    EXPECT_GT(unqueued.load(), 0u);
    socket.Stop();
}

// Two devices flood pings without reading: each makes at most one entry of
// unsent answers per second of the server's clock, the first as it always
// was, then the count of the others; every unsent answer is shown or counted.
TEST(ServerQueueTest, UnsentAnswersAreLoggedOnceASecondPerDeviceWithTheirCount) {
    CTCPSocket socket;
    socket.SetMaxQueuedSend(4096);
    const auto start = std::chrono::system_clock::now();
    std::atomic<int64_t> seconds{0};
    CSimulatedServer server(socket, DEFAULT_WIRE_ENCODING, [&] { return start + std::chrono::seconds(seconds.load()); });
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> unsent;
    server.Log().SetKeepEntries(false);
    server.Log().SetEntryListener([&](std::string_view entry) {
        if (entry.find(ANSWER_NOT_QUEUED_TEXT) == std::string_view::npos) return;
        {
            std::lock_guard guard(lock);
            unsent.emplace_back(entry.substr(10));
        }
        changed.notify_all();
    });
    ASSERT_EQ(socket.Listen(0), 1);
    ASSERT_EQ(socket.StartThread(server), 1);
    const int port = socket.LocalPort();
    const std::vector<std::string> ids{"f1", "f2"};
    std::vector<std::unique_ptr<TestDevice>> floods;
    std::vector<std::string> lines;
    for (const std::string& id : ids) {
        floods.push_back(std::make_unique<TestDevice>(port, NARROW));
        ConnectNarrowed(*floods.back(), port, id);
        lines.push_back(" 发送到设备" + id + " [" + floods.back()->Where() + "] -- " + std::string(ANSWER_NOT_QUEUED_TEXT));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (auto& flood : floods) {
        senders.emplace_back([&stop, device = flood.get()] {
            const Packet pings = PingRun(8000);
            while (!stop && device->Send(pings)) {
            }
        });
    }
    // Entries of device i (by its line) and the count they give of unsent answers.
    auto entriesOf = [&](size_t i) {
        std::vector<std::string> found;
        for (const std::string& entry : unsent) {
            if (entry.starts_with(lines[i])) found.push_back(entry);
        }
        return found;
    };
    auto waitDropped = [&](uint64_t atLeast) {
        const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (server.Figures().answersDropped < atLeast && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return server.Figures().answersDropped >= atLeast;
    };
    // Second 0: one entry each, exactly as ever, however many are dropped.
    ASSERT_TRUE(waitDropped(4000));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] { return !entriesOf(0).empty() && !entriesOf(1).empty(); }));
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::vector<std::string> found = entriesOf(i);
            ASSERT_EQ(found.size(), 1u) << found.back();
            EXPECT_TRUE(found[0].starts_with(lines[i] + "\r\n0XD0 0X00")) << found[0];
            EXPECT_TRUE(found[0].ends_with("\r\n\r\n\r\n")) << found[0];
        }
    }
    // Second 1: the count of second 0, said once its second is over, then nothing more within second 1.
    seconds = 1;
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] { return entriesOf(0).size() >= 2 && entriesOf(1).size() >= 2; }));
    }
    ASSERT_TRUE(waitDropped(server.Figures().answersDropped + 4000));
    {
        std::lock_guard guard(lock);
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::vector<std::string> found = entriesOf(i);
            ASSERT_EQ(found.size(), 2u) << found.back();
            EXPECT_TRUE(found[1].starts_with(lines[i] + ",另有")) << found[1];
            EXPECT_TRUE(found[1].ends_with("个应答未发出\r\n\r\n\r\n")) << found[1];
        }
    }
    stop = true;
    for (auto& flood : floods) shutdown(flood->Descriptor(), SHUT_RDWR);  // ends a blocked send
    for (auto& sender : senders) sender.join();
    for (auto& flood : floods) flood->Close();
    // What each device's last second left out is said as it goes: nothing is lost.
    auto accounted = [&] {
        uint64_t total = 0;
        for (const std::string& entry : unsent) {
            const size_t count = entry.find(LEFT_OUT_TEXT_BEFORE);
            total += count == std::string::npos ? 1 : std::stoull(entry.substr(count + LEFT_OUT_TEXT_BEFORE.size()));
        }
        return total;
    };
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (socket.ClientCount() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] { return accounted() == server.Figures().answersDropped; }))
        << accounted() << " of " << server.Figures().answersDropped;
    guard.unlock();
    socket.Stop();
}

}  // namespace
}  // namespace jrv::test

namespace jrv::test {
namespace {

// A device that floods pings and reads nothing: once its answers have filled
// every buffer on the way and find no room for the stall limit (shortened
// here from 10 s), it is closed, and the log says why.
TEST(ServerStallTest, ADeviceWhoseSendQueueStaysFullIsClosedAndLogged) {
    CTCPSocket socket;
    socket.SetMaxQueuedSend(4096);
    socket.SetSendStallLimit(std::chrono::milliseconds(200));
    CSimulatedServer server(socket);
    std::mutex lock;
    std::condition_variable changed;
    std::string stalled;
    server.Log().SetKeepEntries(false);
    server.Log().SetEntryListener([&](std::string_view entry) {
        if (entry.find(SEND_STALLED_TEXT) == std::string_view::npos) return;
        {
            std::lock_guard guard(lock);
            stalled = entry;
        }
        changed.notify_all();
    });
    ASSERT_EQ(socket.Listen(0), 1);
    ASSERT_EQ(socket.StartThread(server), 1);
    const int port = socket.LocalPort();
    TestDevice stuck(port, NARROW);
    ConnectNarrowed(stuck, port, "stuck");
    std::thread sender([&] {
        const Packet pings = PingRun(8000);
        while (stuck.Send(pings)) {
        }
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, WAIT_LIMIT, [&] { return !stalled.empty(); }));
        EXPECT_NE(stalled.find("设备stuck [127.0.0.1:" + std::to_string(stuck.LocalPort()) + "] -- "),
                  std::string::npos)
            << stalled;
    }
    EXPECT_TRUE(stuck.WaitClosed());
    shutdown(stuck.Descriptor(), SHUT_RDWR);  // ends a send still blocked
    sender.join();
    EXPECT_EQ(socket.ClientCount(), 0u);
    socket.Stop();
}

}  // namespace
}  // namespace jrv::test
