// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger's combo-box choices: their labels, the editor panel of each
// and the message each one encodes.
#include <gtest/gtest.h>

#include "../msgset/every_message.h"
#include "codec/message_catalogue.h"
#include "ui/encode_choices.h"
#include "ui/panel_choice.h"

namespace jrv {
namespace {

// Pins down how row indices of the debugger's two combo boxes turn into an editor panel, a message
// type and an encode subtype. Two tests walk tables of type and subtype pairs, valid rows mixed
// with rows outside the lists, and the third takes stored messages to a panel choice and back. The
// constants are zero-based rows, so data type seven is row 6.
constexpr int CONNECT = 0, PUSH = 1, SAVE = 2, PING = 3;
// SaveData subtypes by their data type.
constexpr int TYPE1 = 0, TYPE2 = 1, TYPE5 = 4, TYPE6 = 5, TYPE7 = 6;

TEST(EncodeChoicesTest, TheComboTablesAndTheirPanels) {
    // Fatal on a mismatch, because the next line indexes into the list.
    ASSERT_EQ(SubtypeLabels(SAVE).size(), 7u);
    EXPECT_EQ(SubtypeLabels(SAVE)[TYPE2], "数据类型二：二进制数据");
    EXPECT_EQ(SubtypeLabels(CONNECT)[1], "连接方式二：项目ID + AuthInfo");
    EXPECT_TRUE(SubtypeLabels(PUSH).empty());
    EXPECT_TRUE(SubtypeLabels(PING).empty());
    EXPECT_EQ(MESSAGE_TYPE_LABELS[PUSH], "PushData");

    struct Case {
        int type, subtype;
        EditorPanel panel;
        bool defaultTime;
    };
    // Subtype -1 stands for no row: Connect then has no panel, while PushData, which has no
    // subtypes, still gets its own. SaveData row 7 is one past the last, and type 4 is past Ping.
    const Case cases[] = {
        {CONNECT, 0, EditorPanel::CONNECT_API_KEY, false}, {CONNECT, 1, EditorPanel::CONNECT_AUTH_INFO, false},
        {CONNECT, -1, EditorPanel::NONE, false},           {PUSH, -1, EditorPanel::PUSH_DATA, false},
        {SAVE, TYPE1, EditorPanel::TRANS_JSON_DATA, false}, {SAVE, TYPE2, EditorPanel::TRANS_BIN_DATA, false},
        {SAVE, TYPE5, EditorPanel::TRANS_JSON_DATA, false}, {SAVE, TYPE6, EditorPanel::TRANS_JSON_DATA, true},
        {SAVE, TYPE7, EditorPanel::TRANS_JSON_DATA, true},  {SAVE, 7, EditorPanel::NONE, false},
        {PING, 0, EditorPanel::PING, false},                {4, 0, EditorPanel::NONE, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorPanelFor(c.type, c.subtype), c.panel) << c.type << "/" << c.subtype;
        EXPECT_EQ(UsesDefaultTime(c.type, c.subtype), c.defaultTime) << c.type << "/" << c.subtype;
    }
}

TEST(EncodeChoicesTest, EachChoiceEncodesItsMessageTypeAndSubtype) {
    struct Case {
        int type, subtype;
        uint8_t messageType, encodeSubtype;
    };
    // A subtype row that names nothing keeps the message type and yields subtype 0, as {SAVE, 7}
    // does; a type row outside 0 to 3 yields 0 for both.
    const Case cases[] = {
        {CONNECT, 0, MSG_CONNECT, CONNECT_FLAGS_API_KEY},
        {CONNECT, 1, MSG_CONNECT, CONNECT_FLAGS_AUTH_INFO},
        {CONNECT, -1, MSG_CONNECT, 0},
        {CONNECT, 2, MSG_CONNECT, 0},
        {PUSH, -1, MSG_PUSH_DATA, 0},
        {SAVE, TYPE1, MSG_SAVE_DATA, SAVE_JSON_FORM1},
        {SAVE, TYPE2, MSG_SAVE_DATA, SAVE_BINARY},
        {SAVE, TYPE7, MSG_SAVE_DATA, SAVE_FLOAT_TIME},
        {SAVE, 7, MSG_SAVE_DATA, 0},
        {SAVE, -1, MSG_SAVE_DATA, 0},
        {PING, 0, MSG_PING, 0},
        {-1, 0, 0, 0},
        {4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageTypeOfIndex(c.type), c.messageType) << c.type;
        EXPECT_EQ(EncodeSubtypeOf(c.type, c.subtype), c.encodeSubtype) << c.type << "/" << c.subtype;
    }
}

TEST(EncodeChoicesTest, PanelChoicesOfStoredMessagesMapBothWays) {
    // Type and variant must both survive the round trip, so two messages sharing one choice would
    // fail here unless they agree in both.
    for (const StoredMessage& message : test::EveryMessage(WireEncoding::GBK).messages) {
        PanelChoice choice;
        ASSERT_TRUE(ChoiceOfMessage(message, choice)) << message.name;
        StoredMessage back;
        ASSERT_TRUE(MessageOfChoice(choice, back));
        EXPECT_EQ(back.type, message.type);
        EXPECT_EQ(back.variant, message.variant);
    }
    StoredMessage none;
    // Connect without a subtype and SaveData one row past its end are refused.
    EXPECT_FALSE(MessageOfChoice({0, -1}, none));
    EXPECT_FALSE(MessageOfChoice({2, 7}, none));
}

}  // namespace
}  // namespace jrv
