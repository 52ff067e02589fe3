// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The key field a one-line summary names a packet by, as the dissector's Info column does.
#include "analyser/key_field.h"

#include <gtest/gtest.h>

#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "payload/text_payloads.h"
#include "listing_cases.h"

namespace jrv {
namespace {

using test::Bytes;

// Checks which single field ReadKeyField picks to name a packet, and that it reports none when
// there is nothing to pick. The packets are literal bytes or come from the builders. Those pass
// through this helper, which copies the bytes out because the packet handle is a temporary that is
// gone once the table is built.
Bytes Of(const PacketPtr& packet) {
    const auto bytes = PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

TEST(KeyFieldTest, TheFirstKeyFieldAWholePacketHolds) {
    const struct {
        const char* what;
        Bytes packet;
        const char* key;
    } cases[] = {
        {"a connect request: its device ID",
         {0x10, 0x11, 0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40, 0x01, 0x2C, 0x00, 0x01, 'd', 0x00, 0x01, 'k'},
         "设备ID=d"},
        {"a save data with a message number", Of(PacketSaveDelimited(std::nullopt, "7", ",;t,22")), "消息编号=7"},
        {"a connect response: its return code, worded", Of(PacketConnectResponse(2)), "返回码=验证失败，设备ID鉴权失败"},
        {"a ping: none", {0xC0, 0x00}, ""},
        {"cut short: none", {0x10, 0x11, 0x00, 0x03, 'J', 'R'}, ""},
    };
    for (const auto& c : cases) {
        std::string label;
        std::string value;
        const bool found = ReadKeyField(c.packet, WireEncoding::GBK, label, value);
        // Label and value are joined for one comparison, and a result of false becomes the empty
        // string. An empty key in the table therefore means that no field may be found.
        EXPECT_EQ(found ? label + "=" + value : std::string(), c.key) << c.what;
    }
}

}  // namespace
}  // namespace jrv
