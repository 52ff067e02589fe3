// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What each server log entry names, handed over beside its text: the device,
// the way and the packet the text shows, whole also where the text shows only
// a listing cut short at a fault, and for packets the worker analysed.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec/hex_text.h"
#include "server/server_texts.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

struct Named {
    bool fromDevice;
    std::string deviceId;
    std::string address;
    Packet packet;
};

// The packet of an entry whose second line is its hex text.
Packet HexLineOf(const std::string& entry) {
    const size_t start = entry.find("\r\n") + 2;
    Packet packet;
    EXPECT_TRUE(HexTextToBytes(std::string_view(entry).substr(start, entry.find("\r\n", start) - start), packet));
    return packet;
}

class LogFactsTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->Log().SetFactsListener(
            [this](std::vector<std::string>&& texts, std::vector<ServerLogFacts>&& facts, TurnRelease written) {
                {
                    std::lock_guard guard(lock);
                    for (size_t i = 0; i < texts.size(); ++i) {
                        entries.push_back(std::move(texts[i]));
                        named.push_back(std::move(facts[i]));
                    }
                }
                changed.notify_all();
                if (written) written();
            });
    }
    std::vector<ServerLogFacts> named;
};

TEST_F(LogFactsTest, EveryEntryNamesItsDeviceAndItsWholePacket) {
    std::vector<Named> expected;
    TestDevice a;
    ConnectAs(a, "dev-a");
    expected.push_back({true, "dev-a", Where(a), ConnectPacket("dev-a")});

    // At the worker: the save's forward image, then the save, shown as hex text.
    const Packet save = BinarySave(7, 100000, "dev-7");
    ASSERT_TRUE(a.Send(save));
    ASSERT_EQ(a.Read(6).size(), 6u);
    WaitEntry(3);
    expected.push_back({false, "dev-7", "", {}});  // its packet: the image the entry shows
    expected.push_back({true, "dev-a", Where(a), save});
    // At the worker, a fault: the listing stops there, the packet is whole.
    Packet broken = BinarySave(8, 100000);
    *std::find(broken.begin(), broken.end(), static_cast<uint8_t>('{')) = 'x';
    ASSERT_TRUE(a.Send(broken));
    WaitEntry(4);
    expected.push_back({true, "dev-a", Where(a), broken});

    // A fault in the data closes no device: dev-a is dropped for its silence below.
    // A connect request with a fault in its fourth byte: its listing shows seven.
    TestDevice b;
    ASSERT_TRUE(b.Connect(port));
    Packet faulty = ConnectPacket("dev-b");
    faulty[4] = 'K';
    ASSERT_TRUE(b.Send(faulty));
    WaitEntry(5);
    expected.push_back({true, "", Where(b), faulty});

    // Without a packet: a device that leaves, one dropped for its silence.
    TestDevice c;
    ConnectAs(c, "dev-c");
    expected.push_back({true, "dev-c", Where(c), ConnectPacket("dev-c")});
    const std::string whereC = Where(c);
    c.Close();
    WaitEntry(7);
    expected.push_back({true, "dev-c", whereC, {}});
    TestDevice d;
    ConnectAs(d, "dev-\nd");
    expected.push_back({true, "dev-\\nd", Where(d), ConnectPacket("dev-\nd")});  // as shown
    clockOffset = IDLE_LIMIT + 1;
    OnServer([this] { server->CheckIdleDevices(); });
    WaitEntry(10);
    expected.push_back({false, "dev-a", Where(a), {}});
    expected.push_back({false, "dev-\\nd", Where(d), {}});

    std::lock_guard guard(lock);
    ASSERT_EQ(named.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + entries[i].substr(0, 120));
        const ServerLogFacts& got = named[i];
        EXPECT_EQ(got.fromDevice, expected[i].fromDevice);
        EXPECT_EQ(got.deviceId, expected[i].deviceId);
        EXPECT_EQ(got.address, expected[i].address);
        const Packet packet = i == 1 ? HexLineOf(entries[i]) : expected[i].packet;
        EXPECT_TRUE(got.packet == packet) << got.packet.size() << " bytes, not " << packet.size();
        EXPECT_EQ(got.messageType, packet.empty() ? NO_PACKET_TYPE : packet.front());
    }
    EXPECT_EQ(HexLineOf(entries[0]), expected[0].packet);  // a hex text shows the very packet named
    EXPECT_EQ(named[1].packet.front(), 0x80);  // the image is a save data
}

}  // namespace
}  // namespace jrv::test
