// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server's rules and answers, with real devices on 127.0.0.1.
#include <gtest/gtest.h>

#include "analyser/device_analysis.h"
#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

// Gives the analyser's listing of a packet as the expected log text; the decoded fields are
// dropped. The tests thus check that an entry carries this listing, not what the listing says.
std::string Analysis(const Packet& packet) {
    std::string listing;
    DeviceFields fields;
    AnalyseDevicePacket(packet, listing, fields);
    return listing;
}

// Nothing is added to the fixture, so these tests run with one network thread and a clock that
// stands still until clockOffset is set.
class SimulatedServerTest : public ServerFixture {};

TEST_F(SimulatedServerTest, ConnectRequestIsAcceptedAnsweredAndShown) {
    TestDevice device;
    ConnectAs(device, "D1");
    // An accepted request is logged as the hex text of its bytes, where the refused ones further
    // down are logged with their analysis.
    EXPECT_EQ(WaitEntry(1), " 接收到设备D1 [" + Where(device) + "] -- 与服务器连接请求成功\r\n" +
                                BytesToHexText(ConnectPacket("D1")) + "\r\n\r\n\r\n");
    // All four values are read in one call on the network thread, so they belong to the same
    // moment. The tuple holds its own copy of the row, which stays valid after the call.
    const auto [rows, row, selected, choice] = OnServer([&] {
        const auto& table = server->Table();
        return std::tuple(table.RowCount(), table.Row(0), table.SelectedRow(), table.CurrentChoice());
    });
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(row.deviceId, "D1");
    EXPECT_EQ(row.addressText, Where(device));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(choice, 0);
}

TEST_F(SimulatedServerTest, SecondConnectMethodIsAcceptedWithAnEmptyDeviceId) {
    TestDevice device;
    ASSERT_TRUE(device.Connect(port));
    ASSERT_TRUE(device.Send(ConnectAuthPacket()));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x00}));
    // With an empty ID nothing stands between the word for device and the space before the
    // address.
    EXPECT_TRUE(WaitEntry(1).starts_with(" 接收到设备 [" + Where(device) + "] -- 与服务器连接请求成功"));
    EXPECT_EQ(OnServer([&] { return server->Table().Row(0).deviceId; }), "");
}

// One first packet and the reason expected as the third byte of the close packet, after 0x40 0x01.
struct BeforeConnectCase {
    const char* name;
    Packet packet;
    uint8_t reason;
};

TEST_F(SimulatedServerTest, AnythingBeforeTheConnectRequestClosesWithTheTypesReason) {
    const BeforeConnectCase cases[] = {
        {"ping", PingPacket(), 110},
        {"command request", {0xA0, 0x02, 0x00, 0x00}, 51},
        {"connect response", {0x20, 0x02, 0x00, 0x00}, 4},
        {"save data", SaveDataPacket(std::nullopt, 1), 60},
        {"push data", Bytes(PacketPushData("D2", Packet{1, 2})), 51},
    };
    // Entries pile up over the whole test, so the number runs on from case to case. It also shows
    // that each case makes one entry: a second one would shift the next case's text.
    size_t entry = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TestDevice device;
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(device.Send(each.packet));
        EXPECT_EQ(device.Read(3), (Packet{0x40, 0x01, each.reason}));
        EXPECT_TRUE(device.WaitClosed());
        EXPECT_EQ(WaitEntry(++entry), " 接收到设备 [" + Where(device) +
                                          "] -- 还没有建立连接请求,不能进行其他消息类型操作\r\n" +
                                          Analysis(each.packet) + "\r\n\r\n");
    }
    // Both sizes are unsigned, so a sum of 0 means that neither a device record nor a table row is
    // left.
    EXPECT_EQ(OnServer([&] { return server->Devices().size() + server->Table().RowCount(); }), 0u);
}

TEST_F(SimulatedServerTest, RefusedConnectRequestGetsTheMappedCodeThenItsClose) {
    // Keep-alive time missing: analysis code 24, return code 3.
    const Packet noKeepAlive{0x10, 0x07, 0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40};
    // Protocol name not JRV: analysis code 20, return code 5.
    const Packet wrongName{0x10, 0x09, 0x00, 0x03, 'X', 'R', 'V', 0x01, 0x40, 0x01, 0x2C};
    // Each length byte matches the bytes that follow (7 and 9), so the server gets complete
    // packets and refuses them for their content.
    const std::tuple<Packet, uint8_t, uint8_t> cases[] = {{noKeepAlive, 3, 24}, {wrongName, 5, 20}};
    size_t entry = 0;
    for (const auto& [packet, returnCode, reason] : cases) {
        TestDevice device;
        ASSERT_TRUE(device.Connect(port));
        ASSERT_TRUE(device.Send(packet));
        // Four bytes of answer come first, then three of close. For the missing keep-alive time
        // that is 20 02 00 03, then 40 01 18, as 24 is 0x18.
        EXPECT_EQ(device.Read(7), (Packet{0x20, 0x02, 0x00, returnCode, 0x40, 0x01, reason}));
        EXPECT_TRUE(device.WaitClosed());
        EXPECT_EQ(WaitEntry(++entry),
                  " 接收到设备 [" + Where(device) + "] -- 与服务器连接请求失败\r\n" + Analysis(packet) + "\r\n\r\n");
    }
}

TEST_F(SimulatedServerTest, PingInTwoReceivesIsAnsweredOnce) {
    TestDevice device;
    ConnectAs(device, "D1");
    const Packet ping = PingPacket();
    ASSERT_TRUE(device.Send(std::span(ping).first(1)));
    // Without this wait both sends could arrive in one receive, and the split ping would not be
    // tested.
    ASSERT_TRUE(WaitFor([&] { return server->Devices().front().pending.size() == 1; }));
    ASSERT_TRUE(device.Send(std::span(ping).subspan(1)));
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    EXPECT_EQ(WaitEntry(2), " 接收到设备D1 [" + Where(device) + "] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n\r\n");
    // A second answer or entry of the ping would come before the probe's.
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
    EXPECT_NE(WaitEntry(3).find("成功接收存储数据"), std::string::npos);
    // Connect, ping and the probe's save make three entries, so the first half of the ping made
    // none of its own.
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(SimulatedServerTest, PacketsInOneReceiveAreEachHandledAndAnswered) {
    TestDevice device;
    ASSERT_TRUE(device.Connect(port));
    // Connect, two pings and the first byte of a third, in one send.
    const Packet burst = Join(Join(Join(ConnectPacket("D1"), PingPacket()), PingPacket()), Packet{0xC0});
    ASSERT_TRUE(device.Send(burst));
    // 4 bytes for the connect request and 2 for each complete ping make 8; the lone 0xC0 gets no
    // answer yet.
    EXPECT_EQ(device.Read(8), (Packet{0x20, 0x02, 0x00, 0x00, 0xD0, 0x00, 0xD0, 0x00}));
    WaitEntry(3);
    EXPECT_EQ(OnServer([&] { return server->Devices().front().pending; }), Packet{0xC0});
    // Completes the third ping: the kept 0xC0 and this 0x00 are handled as one packet.
    ASSERT_TRUE(device.Send(Packet{0x00}));
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
}

TEST_F(SimulatedServerTest, RepeatedConnectRequestGetsCodeFiveAndChangesNothing) {
    TestDevice device;
    ConnectAs(device, "D1");
    const Packet again = ConnectPacket("OTHER");
    ASSERT_TRUE(device.Send(again));
    EXPECT_EQ(device.Read(4), (Packet{0x20, 0x02, 0x00, 0x05}));
    EXPECT_EQ(WaitEntry(2),
              " 接收到设备D1 [" + Where(device) + "] -- 已经建立了连接请求，请勿重复请求\r\n" + Analysis(again) + "\r\n\r\n");
    // An answered ping shows that the refusal left the connection open, unlike a refused first
    // request.
    ASSERT_TRUE(device.Send(PingPacket()));
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    const auto [rows, id] = OnServer([&] { return std::pair(server->Table().RowCount(), server->Table().Row(0).deviceId); });
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(id, "D1");
}

// Each is answered; within one second of the server's clock only the first
// is shown, the others counted in one entry once the second is over.
TEST_F(SimulatedServerTest, RepeatedConnectRequestsAreShownOnceASecondWithTheirCount) {
    TestDevice device;
    ConnectAs(device, "D1");
    constexpr size_t REPEATS = 50;
    Packet burst;
    for (size_t i = 0; i < REPEATS; ++i) burst = Join(std::move(burst), ConnectPacket("OTHER"));
    ASSERT_TRUE(device.Send(burst));
    Packet refusals;
    for (size_t i = 0; i < REPEATS; ++i) refusals = Join(std::move(refusals), Packet{0x20, 0x02, 0x00, 0x05});
    // 50 refusals of 4 bytes each, 200 bytes in all: limiting the log entries does not limit the
    // answers.
    EXPECT_EQ(device.Read(refusals.size()), refusals);
    const std::string line = " 接收到设备D1 [" + Where(device) + "] -- 已经建立了连接请求，请勿重复请求";
    EXPECT_EQ(WaitEntry(2), line + "\r\n" + Analysis(ConnectPacket("OTHER")) + "\r\n\r\n");
    ASSERT_TRUE(device.Send(PingPacket()));  // the next entry comes in order: nothing else was shown
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    EXPECT_NE(WaitEntry(3).find("成功接收PING数据"), std::string::npos);
    // Moving the clock is enough to bring out the held count; no further packet is sent. The first
    // of the 50 was shown, so the entry reports 49.
    clockOffset = 1;
    EXPECT_EQ(WaitEntry(4), line + ",另有" + std::to_string(REPEATS - 1) + "个同样的数据包未列出\r\n\r\n\r\n");
}

TEST_F(SimulatedServerTest, SaveDataIsAcknowledgedOnlyWithAMessageNumber) {
    TestDevice device;
    ConnectAs(device, "D1");
    // 258 is 0x0102, so its two bytes differ and the 0x01 0x02 in the answer proves the high byte
    // comes first.
    const Packet withNumber = SaveDataPacket(std::nullopt, 258);
    ASSERT_TRUE(device.Send(withNumber));
    EXPECT_EQ(device.Read(6), (Packet{0x90, 0x04, 0x40, 0x01, 0x02, 0x00}));
    EXPECT_EQ(WaitEntry(2), " 接收到设备D1 [" + Where(device) + "] -- 成功接收存储数据\r\n" +
                                BytesToHexText(withNumber) + "\r\n\r\n\r\n");
    // Number 0 counts as no message number: the packet is logged but not acknowledged.
    ASSERT_TRUE(device.Send(SaveDataPacket(std::nullopt, 0)));
    WaitEntry(3);
    EXPECT_TRUE(NothingBeforeAPingAnswer(device));  // no acknowledgement came before
}

TEST_F(SimulatedServerTest, SaveDataForAnotherDeviceLogsItsForwardImageBelowTheMainEntry) {
    TestDevice device;
    ConnectAs(device, "D1");
    const Packet save = SaveDataPacket("7", 300);
    ASSERT_TRUE(device.Send(save));
    EXPECT_EQ(device.Read(6), (Packet{0x90, 0x04, 0x40, 0x01, 0x2C, 0x00}));
    // Flags 0x80, the sender's ID, the data type and the payload as received.
    const Packet payload = SaveDataPayload();
    // The length counts what follows it: flags 1, ID length 2, ID 2 and data type 1 make 6, plus
    // the payload.
    const Packet image = Join(Join({0x80, static_cast<uint8_t>(payload.size() + 6), 0x80, 0x00, 0x02, 'D', '1', 0x03},
                                   payload),
                              {});
    // The forward image is logged before the main entry, so it takes number 2 and the save itself
    // number 3.
    EXPECT_EQ(WaitEntry(2), " 发送到设备7\r\n" + BytesToHexText(image) + "\r\n\r\n\r\n");
    EXPECT_EQ(WaitEntry(3), " 接收到设备D1 [" + Where(device) + "] -- 成功接收存储数据\r\n" +
                                BytesToHexText(save) + "\r\n\r\n\r\n");
    const std::string text = OnServer([&] { return server->Log().Text(); });
    EXPECT_LT(text.find("成功接收存储数据"), text.find("发送到设备7"));  // newest first: main entry above
}

// The sender's ID goes into the image as the wire held it, even where it does
// not decode: the log shows U+FFFD for it, the image keeps the byte.
TEST_F(SimulatedServerTest, TheForwardImageCarriesTheSendersIdAsItsWireBytes) {
    TestDevice device;
    ConnectAs(device, "D\xFF");
    const Packet save = SaveDataPacket("7", 300);
    ASSERT_TRUE(device.Send(save));
    EXPECT_EQ(device.Read(6), (Packet{0x90, 0x04, 0x40, 0x01, 0x2C, 0x00}));
    const Packet payload = SaveDataPayload();
    // The 6 still holds because 0xFF is one byte. Had the shown U+FFFD been written instead, its
    // three UTF-8 bytes would change both lengths.
    const Packet image = Join({0x80, static_cast<uint8_t>(payload.size() + 6), 0x80, 0x00, 0x02, 'D', 0xFF, 0x03},
                              payload);
    EXPECT_EQ(WaitEntry(2), " 发送到设备7\r\n" + BytesToHexText(image) + "\r\n\r\n\r\n");
    EXPECT_EQ(OnServer([&] { return server->Table().Row(0).deviceId; }), "D\uFFFD");
}

TEST_F(SimulatedServerTest, MalformedStreamIsClosedAtItsFifthByte) {
    TestDevice device;
    ConnectAs(device, "D1");
    const Packet stream{0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(device.Send(std::span(stream).first(4)));
    // Four bytes held and no close yet: the server cannot judge the stream until the fifth byte
    // comes, which is therefore sent only after this wait.
    ASSERT_TRUE(WaitFor([&] { return server->Devices().front().pending.size() == 4; }));
    ASSERT_TRUE(device.Send(std::span(stream).subspan(4)));
    EXPECT_EQ(device.Read(3), (Packet{0x40, 0x01, 0x05}));
    EXPECT_TRUE(device.WaitClosed());
    // This entry starts with the address and gives neither device ID nor packet listing, although
    // D1 had connected.
    EXPECT_EQ(WaitEntry(2), "[" + Where(device) + "] 连接断开 - 不符合JRV协议\r\n\r\n\r\n");
    EXPECT_EQ(OnServer([&] { return server->Devices().size() + server->Table().RowCount(); }), 0u);
}

TEST_F(SimulatedServerTest, MalformedMessageFromAConnectedDeviceClosesWithItsResultCode) {
    TestDevice device;
    ConnectAs(device, "D1");
    // The length byte 1 matches the one byte after it, so the packet is complete and the fault
    // lies in a ping that carries content. The reason is 5 as for the malformed stream, but the
    // entry names the device and lists the packet.
    const Packet pingWithSurplus{0xC0, 0x01, 0x00};
    ASSERT_TRUE(device.Send(pingWithSurplus));
    EXPECT_EQ(device.Read(3), (Packet{0x40, 0x01, 0x05}));
    EXPECT_TRUE(device.WaitClosed());
    EXPECT_EQ(WaitEntry(2), " 接收到设备D1 [" + Where(device) + "] -- 接收数据发生错误\r\n" +
                                Analysis(pingWithSurplus) + "\r\n\r\n");
    EXPECT_EQ(OnServer([&] { return server->Table().RowCount(); }), 0u);
}

TEST_F(SimulatedServerTest, DeviceLeavingIsLoggedWithItsIdAndLosesItsRow) {
    TestDevice connected, waiting;
    ConnectAs(connected, "D1");
    // This device never sends a connect request, so it has a device record but no entry, and the
    // next entry is still number 2.
    Connect(waiting);
    // Both addresses are noted while the connections are open, for comparing with entries made
    // after the close.
    const std::string connectedWhere = Where(connected);
    const std::string waitingWhere = Where(waiting);
    connected.Close();
    EXPECT_EQ(WaitEntry(2), " 接收到设备D1 [" + connectedWhere + "] -- 主动与服务器断开\r\n\r\n\r\n");
    // Closed only after the first departure was logged, which fixes the order of entries 2 and 3.
    waiting.Close();
    EXPECT_EQ(WaitEntry(3), " 接收到设备 [" + waitingWhere + "] -- 主动与服务器断开\r\n\r\n\r\n");
    EXPECT_EQ(OnServer([&] { return server->Devices().size() + server->Table().RowCount(); }), 0u);
}

}  // namespace
}  // namespace jrv::test
