// Hostile devices on real connections: whatever they send, or fail to send or
// read, a well-behaved device keeps getting every answer, the server forgets
// them when they go, and what it holds for them stays bounded.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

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

class ServerFaultTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // As the headless server runs: entries are printed, not kept, so a
        // flood of packets does not grow the log.
        OnServer([this] {
            server->Log().SetKeepEntries(false);
            server->Log().SetEntryListener([this](std::string_view e) { ++logged; if (e.find("PING") == std::string_view::npos && e.find("存储") == std::string_view::npos) std::printf("ENTRY %.*s\n", (int)std::min<size_t>(e.size(), 300), e.data()); });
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
    std::atomic<size_t> logged{0};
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

TEST_F(ServerFaultTest, LargestRemainingLengthThenStall) {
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
