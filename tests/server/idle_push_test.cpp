// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The idle check with a clock the test moves, and the command push.
#include <gtest/gtest.h>

#include <fstream>

#include "codec/server_builders.h"
#include "server/server_texts.h"
#include "server_fixture.h"

namespace jrv::test {
namespace {

using Packet = std::vector<uint8_t>;

class IdleCheckTest : public ServerFixture {};

TEST_F(IdleCheckTest, DeviceSilentForTheLimitStaysAndOneSecondMoreIsDropped) {
    TestDevice silent, connected;
    Connect(silent);  // never sends anything
    ConnectAs(connected, "D1");
    const std::string silentWhere = Where(silent);
    const std::string connectedWhere = Where(connected);

    clockOffset = IDLE_LIMIT;
    OnServer([&] { server->CheckIdleDevices(); });
    EXPECT_EQ(OnServer([&] { return server->Devices().size(); }), 2u);

    clockOffset = IDLE_LIMIT + 1;
    OnServer([&] { server->CheckIdleDevices(); });
    // One close, then the end: anything the check at the limit had sent would come before it.
    for (TestDevice* device : {&silent, &connected}) {
        EXPECT_EQ(device->ReadToEnd(), std::optional(Packet{0x40, 0x01, 0x00}));
    }
    EXPECT_EQ(WaitEntry(2), " 断开设备 [" + silentWhere + "] -- 长时间未进行任何数据传输,服务器主动断开\r\n\r\n\r\n");
    EXPECT_EQ(WaitEntry(3), " 断开设备D1 [" + connectedWhere + "] -- 长时间未进行任何数据传输,服务器主动断开\r\n\r\n\r\n");
    EXPECT_EQ(OnServer([&] { return server->Devices().size() + server->Table().RowCount(); }), 0u);
}

TEST_F(IdleCheckTest, DataResetsTheSilenceAndABackwardClockKeepsDevices) {
    TestDevice device;
    ConnectAs(device, "D1");
    clockOffset = 200;
    ASSERT_TRUE(device.Send(PingPacket()));
    // Waiting for the answer makes sure the ping was handled at offset 200, before the clock moves
    // on.
    EXPECT_EQ(device.Read(2), (Packet{0xD0, 0x00}));
    // Silence since the ping is exactly IDLE_LIMIT. Counted from the connect it would be 200 more,
    // and the device would be dropped.
    clockOffset = 200 + IDLE_LIMIT;
    OnServer([&] { server->CheckIdleDevices(); });
    // The last data now lies in the future; the negative difference must not pass for a long
    // silence.
    clockOffset = -1000;
    OnServer([&] { server->CheckIdleDevices(); });
    EXPECT_EQ(OnServer([&] { return server->Devices().size(); }), 1u);
}

class CommandPushTest : public ServerFixture {
protected:
    // The command request the device should receive for body.
    static Packet Command(const Packet& body) { return Bytes(PacketCommandRequest(COMMAND_ID, body)); }

    // Returns the refusal message, or an empty string when the command was sent.
    std::string Push(int row, std::string_view dataOrPath) {
        return OnServer([&] { return server->PushCommand(row, dataOrPath); });
    }

    std::string WriteFile(const std::string& name, size_t size) {
        const std::string path = ::testing::TempDir() + name;
        std::ofstream file(path, std::ios::binary);
        // The pattern restarts every 251 bytes, so byte 256 is 5, not 0, and blocks of 256 or 1024
        // that are swapped or repeated show up. FileBody must use the same pattern.
        for (size_t i = 0; i < size; ++i) file.put(static_cast<char>(i % 251));
        return path;
    }
    static Packet FileBody(size_t size) {
        Packet body(size);
        for (size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(i % 251);
        return body;
    }
};

TEST_F(CommandPushTest, TextThatNamesNoFileIsSentAsItsBytes) {
    TestDevice device;
    ConnectAs(device, "D1");
    // The first device to connect is selected without a SelectRow call.
    ASSERT_EQ(OnServer([&] { return server->Table().SelectedRow(); }), 0);
    EXPECT_EQ(Push(0, "abc"), "");
    const Packet expected = Command({'a', 'b', 'c'});
    EXPECT_EQ(device.Read(expected.size()), expected);
    EXPECT_EQ(WaitEntry(2), " 发送到设备D1 [" + Where(device) + "] -- 成功下发命令请求\r\n\r\n\r\n");
}

TEST_F(CommandPushTest, FilesUpToTheLimitAreSentWhole) {
    TestDevice device;
    ConnectAs(device, "D1");
    // The limit is inclusive. Both sizes use one connection, so each command is read whole before
    // the next is pushed.
    for (size_t size : {size_t{1024}, MAX_COMMAND_FILE}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Push(0, WriteFile("command_" + std::to_string(size), size)), "");
        const Packet expected = Command(FileBody(size));
        EXPECT_EQ(device.Read(expected.size()), expected);
    }
}

TEST_F(CommandPushTest, RefusalsGiveTheirMessageAndSendNothing) {
    TestDevice device;
    ConnectAs(device, "D1");
    const std::string tooLarge = WriteFile("command_too_large", MAX_COMMAND_FILE + 1);
    const std::string empty = WriteFile("command_empty", 0);
    const std::pair<int, std::string> cases[] = {
        {NO_ROW, "abc"}, {1, "abc"}, {0, tooLarge}, {0, empty}, {0, ""}, {0, "ab\uE78D"},
    };
    const std::string_view messages[] = {
        PUSH_NO_SELECTION_TEXT, PUSH_NO_SELECTION_TEXT, PUSH_FILE_TOO_LARGE_TEXT, PUSH_EMPTY_TEXT, PUSH_EMPTY_TEXT,
        "数据/路径中的字符 U+E78D 无法用 GBK 编码",
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Push(cases[i].first, cases[i].second), messages[i]) << i;
    // A command or an entry of a refused push would come before the probe's.
    EXPECT_TRUE(NothingBeforeASaveAnswer(device));
    EXPECT_NE(WaitEntry(2).find("成功接收存储数据"), std::string::npos);
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(CommandPushTest, FailedSendGivesItsMessageAndNoEntry) {
    TestDevice device;
    ConnectAs(device, "D1");
    const SocketHandle handle = OnServer([&] { return server->Devices().front().socket; });
    socket.CloseClient(handle);  // the transport lets go behind the server's back
    // The server still has the row, so the push passes the row check and fails only at the send.
    EXPECT_EQ(Push(0, "abc"), PUSH_SEND_FAILED_TEXT);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(CommandPushTest, GoesToTheSelectedRowsDeviceOnly) {
    TestDevice waiting, first, second;
    Connect(waiting);  // no connect request: never a target
    ConnectAs(first, "SAME");
    ConnectAs(second, "SAME");
    OnServer([&] { server->Table().SelectRow(1); });
    EXPECT_EQ(Push(1, "xyz"), "");
    const Packet expected = Command({'x', 'y', 'z'});
    EXPECT_EQ(second.Read(expected.size()), expected);
    EXPECT_TRUE(NothingBeforeASaveAnswer(first));
    // The waiting device has sent no connect request: a ping closes it, and
    // that close is the first thing it gets.
    ASSERT_TRUE(waiting.Send(PingPacket()));
    EXPECT_EQ(waiting.ReadToEnd(), std::optional(Packet{0x40, 0x01, 110}));
}

TEST_F(CommandPushTest, RemovedRowLeavesNothingSelected) {
    TestDevice first, second;
    ConnectAs(first, "D1");
    ConnectAs(second, "D2");
    first.Close();
    // Entries 1 and 2 are the connects, so the third is D1's leaving. Without this wait the
    // selection could be read before the row is gone.
    WaitEntry(3);
    const int selected = OnServer([&] { return server->Table().SelectedRow(); });
    EXPECT_EQ(selected, NO_ROW);
    EXPECT_EQ(Push(selected, "abc"), PUSH_NO_SELECTION_TEXT);
}

}  // namespace
}  // namespace jrv::test
