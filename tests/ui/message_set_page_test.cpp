// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger's message set: the side list, its file, and the runners, driven
// as a user would against a server on 127.0.0.1.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "../msgset/every_message.h"
#include "codec/device_builders.h"
#include "msgset/panel_choice.h"
#include "msgset/set_file.h"
#include "page_driver.h"
#include "test_classes.h"
#include "test_peers.h"
#include "ui/jrvbench_dlg.h"
#include "ui/log_panel.h"
#include "ui/jrvbench_receiver.h"
#include "ui/long_text_edit.h"

namespace jrv {

class CMessageSetPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        page_ = MakePage();
    }
    // The page was built on *dialogs_, so it has to go before init puts new dialogs in their
    // place.
    void cleanup() { page_.reset(); }

    // Every message and save form, typed, added, saved, opened in a fresh page
    // and chosen again, fills the panel alike and encodes to the same bytes,
    // which are those the command line reads from the file.
    void EveryMessageRoundTripsThroughAFile() {
        for (const WireEncoding encoding : {WireEncoding::GBK, WireEncoding::UTF8}) {
            const MessageSet typed = test::EveryMessage(encoding);
            page_->SetWireEncoding(encoding);
            // Add makes the new entry the current item, and writing that item's text renames it.
            // Without the rename the list would keep the names Add chose, and the name comparison
            // after the save would fail.
            for (const StoredMessage& message : typed.messages) {
                page_->ShowStoredMessage(message);
                Click(*page_, "addButton");
                QTreeWidgetItem* item = List(*page_)->currentItem();
                QVERIFY(item);
                item->setText(0, QString::fromStdString(message.name));
            }
            Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
            Find<QLineEdit>(*page_, "portBox")->setText(QStringLiteral("9876"));
            // ChooseSetFile returns this path for saving and for opening alike, so the fresh page
            // below opens what was just saved. The second encoding overwrites the file of the
            // first.
            dialogs_->chosenSetFile = dir_.filePath(QStringLiteral("set.jrvset.json"));
            Click(*page_, "saveButton");
            QCOMPARE(dialogs_->messages.size(), 0);

            MessageSet file;
            SetFileError error;
            // Read without the page, so a mistake in saving is not hidden by a matching one in the
            // page's opening.
            QVERIFY(ReadMessageSetFile(dialogs_->chosenSetFile.toStdString(), file, error));
            QCOMPARE(file.host, std::string("127.0.0.1"));
            QCOMPARE(file.port, 9876);
            QVERIFY(file.encoding == encoding);

            auto opened = MakePage();
            // The fresh page starts in the other encoding, so the check after opening cannot pass
            // merely because nothing changed.
            opened->SetWireEncoding(encoding == WireEncoding::GBK ? WireEncoding::UTF8 : WireEncoding::GBK);
            Click(*opened, "openButton");
            QVERIFY(opened->CurrentEncoding() == encoding);  // the set's encoding is taken
            QCOMPARE(Find<QLineEdit>(*opened, "portBox")->text(), QStringLiteral("9876"));
            QCOMPARE(List(*opened)->topLevelItemCount(), static_cast<int>(typed.messages.size()));
            for (size_t i = 0; i < typed.messages.size(); ++i) {
                const StoredMessage& message = typed.messages[i];
                // Making an item current fills the panel from its message. ReadCurrentMessage then
                // reads the fields back out of the widgets, which tests both directions.
                List(*opened)->setCurrentItem(List(*opened)->topLevelItem(static_cast<int>(i)));
                StoredMessage shown;
                QVERIFY(opened->ReadCurrentMessage(shown));
                QVERIFY2(shown.type == message.type && shown.variant == message.variant, message.name.c_str());
                QVERIFY2(shown.fields == message.fields, message.name.c_str());
                QCOMPARE(file.messages[i].name, message.name);
                QVERIFY2(file.messages[i].fields == message.fields, message.name.c_str());
                Click(*opened, "encodeButton");
                const std::string hex = EncodeStoredMessage(message, encoding).hexText;
                // Two empty texts would compare equal and prove nothing, so the reference must
                // hold something before the page and the file are measured against it.
                QVERIFY2(!hex.empty(), message.name.c_str());
                QCOMPARE(Find<CLongTextEdit>(*opened, "hexBox")->Text(), hex);
                QCOMPARE(EncodeStoredMessage(file.messages[i], file.encoding).hexText, hex);
            }
            // The second encoding needs an empty list: with the first round's messages still in
            // it, the saved set would hold both rounds and the item count would no longer match.
            page_ = MakePage();
        }
    }

    // The window's one encoding choice follows an opened set.
    void AnOpenedSetChoosesTheWindowsEncoding() {
        CJrvBenchReceiver window(*dialogs_);
        MessageSet set;
        // The set needs no messages, since the encoding stored in the file is what the window has
        // to follow.
        set.encoding = WireEncoding::UTF8;
        dialogs_->chosenSetFile = dir_.filePath(QStringLiteral("utf8.jrvset.json"));
        std::string reason;
        QVERIFY(WriteMessageSetFile(dialogs_->chosenSetFile.toStdString(), set, reason));
        Click(*window.DebuggerPage(), "openButton");
        QCOMPARE(Find<QComboBox>(window, "encodingList")->currentText(), QStringLiteral("UTF-8"));
        QVERIFY(window.DebuggerPage()->CurrentEncoding() == WireEncoding::UTF8);
    }

    void TheListButtonsEditTheSet() {
        const MessageSet every = test::EveryMessage(WireEncoding::GBK);
        const StoredMessage& ping = every.messages.back();
        const StoredMessage& connect = every.messages.front();
        page_->ShowStoredMessage(ping);
        Click(*page_, "addButton");
        page_->ShowStoredMessage(connect);
        Click(*page_, "addButton");
        Click(*page_, "addButton");
        // Reads the set behind the list, not the item texts, so a change that reached the widget
        // alone would not pass.
        const auto names = [&] {
            std::vector<std::string> all;
            for (const StoredMessage& message : Panel()->Set().messages) all.push_back(message.name);
            return all;
        };
        // Connect was added twice, and the second one got a number because its name was taken.
        QCOMPARE(names(), (std::vector<std::string>{"ping", "connect", "connect 2"}));
        // Renaming to a name in use gives the old name back.
        List(*page_)->topLevelItem(2)->setText(0, QStringLiteral("ping"));
        QCOMPARE(names().back(), std::string("connect 2"));
        List(*page_)->topLevelItem(2)->setText(0, QStringLiteral("again"));
        // The entry added last is still current, so it moves from row 2 to row 1, past "connect".
        // It stays current there, which is why the edits below are looked up at index 1.
        Click(*page_, "upButton");
        QCOMPARE(names(), (std::vector<std::string>{"ping", "again", "connect"}));
        // Update takes the panel's fields and keeps the name, delay and expectation.
        Find<QSpinBox>(*page_, "delayBox")->setValue(300);
        // Looked up inside the connect view, so that a field of the same name in another view
        // cannot be picked by mistake.
        Find<QLineEdit>(*Find<QWidget>(*page_, "CConnectReqApiView"), "deviceId")->setText(QStringLiteral("new"));
        Click(*page_, "updateButton");
        QCOMPARE(Panel()->Set().messages[1].fields.deviceId, std::string("new"));
        QCOMPARE(Panel()->Set().messages[1].delayMs, 300);
        QCOMPARE(Panel()->Set().messages[1].name, std::string("again"));
        // The expectation follows its list; the code box only for a return code.
        QSpinBox* code = Find<QSpinBox>(*page_, "returnCodeBox");
        QVERIFY(!code->isEnabled());
        Find<QComboBox>(*page_, "expectList")->setCurrentIndex(1);
        QVERIFY(code->isEnabled());
        code->setValue(9);
        Find<QSpinBox>(*page_, "withinBox")->setValue(500);
        // The three values are the kind, the code 9 and the limit 500 from withinBox. They are in
        // the set without a click on Update: the expectation controls write to the current message
        // directly.
        QVERIFY(Panel()->Set().messages[1].expect == (Expectation{ExpectKind::RETURN_CODE, 9, 500}));
        Find<QComboBox>(*page_, "expectList")->setCurrentIndex(2);
        QVERIFY(!code->isEnabled());
        QVERIFY(Panel()->Set().messages[1].expect.kind == ExpectKind::ANY_ANSWER);
        Click(*page_, "deleteButton");
        QCOMPARE(names(), (std::vector<std::string>{"ping", "connect"}));
        // Choosing a message fills its panel.
        List(*page_)->setCurrentItem(List(*page_)->topLevelItem(0));
        QCOMPARE(Find<QComboBox>(*page_, "typeList")->currentText(), QStringLiteral("Ping"));
    }

    void ABrokenFileIsRefusedAndTheSetKept() {
        // One ping in the list beforehand gives the refused file something it could wrongly
        // replace.
        page_->ShowStoredMessage(test::EveryMessage(WireEncoding::GBK).messages.back());
        Click(*page_, "addButton");
        const QString path = dir_.filePath(QStringLiteral("broken.jrvset.json"));
        std::ofstream(path.toStdString())
            << "{\"format\": \"jrvbench-message-set\", \"version\": 1,\n\"messages\": "
               "[{\"name\": \"x\", \"type\": \"ping\", \"fields\": {\"dataText\": \"\"}}]}";
        dialogs_->chosenSetFile = path;
        Click(*page_, "openButton");
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY2(
            dialogs_->messages.last().contains(QStringLiteral("第 2 行，第 67 列，消息 1（x），字段 fields.dataText")),
            qPrintable(dialogs_->messages.last()));
        QCOMPARE(List(*page_)->topLevelItemCount(), 1);
        QCOMPARE(Panel()->Set().messages.front().name, std::string("ping"));
    }

    // The server refuses the connect: the sequence stops there and marks it.
    void ASequenceStopsAtARefusedConnect() {
        // An MQTT CONNACK: type 0x20, two bytes following, flags 0 and return code 5.
        CTestCloudServer server(1, {0x20, 0x02, 0x00, 0x05});
        AimAt(server.Port());
        MessageSet set;
        set.host = "127.0.0.1";
        set.port = server.Port();
        set.messages = {test::Message("connect", MSG_CONNECT, CONNECT_FLAGS_API_KEY, {}),
                        test::Message("ping", MSG_PING, 0, {})};
        // The expected code is 0 and the server answers 5, so the step ends as DIFFERED.
        set.messages[0].expect = {ExpectKind::RETURN_CODE, 0, 10000};
        Open(set);
        Click(*page_, "sequenceButton");
        QVERIFY(!Find<QPushButton>(*page_, "encodeButton")->isEnabled());  // the page's own controls wait
        QVERIFY(WaitFor([&] { return !Panel()->Running() && Panel()->Mark(0) == StepMark::DIFFERED; }));
        // No mark on the ping and a single entry in the sent log together show that the sequence
        // never reached its second step.
        QCOMPARE(Panel()->Mark(1), StepMark::NONE);
        QCOMPARE(List(*page_)->topLevelItem(0)->text(1), QStringLiteral("应答不符"));
        QCOMPARE(page_->SentLog().EntryCount(), size_t{1});
        QVERIFY(Find<QPushButton>(*page_, "encodeButton")->isEnabled());
    }

    // A set from elsewhere sends no local file without asking.
    void ASequenceAsksBeforeSendingALocalFile() {
        const QString file = dir_.filePath(QStringLiteral("secret.bin"));
        std::ofstream(file.toStdString()) << "AB";
        EncodeFields fields;
        fields.dataOrPath = file.toStdString();
        MessageSet set;
        set.messages = {test::Message("push", MSG_PUSH_DATA, 0, fields)};
        Open(set);
        // This is the user's "no", set before the click because the question is asked while the
        // click is handled.
        dialogs_->answer = false;
        Click(*page_, "sequenceButton");
        QCOMPARE(dialogs_->questions.size(), 1);
        QVERIFY(dialogs_->questions.last().contains(file));
        QVERIFY(!Panel()->Running());
        QCOMPARE(page_->SentLog().EntryCount(), size_t{0});
    }

    void RepeatCountsAndAutoPingPings() {
        // Three MQTT ping answers of two bytes each, one for each of the three repeats.
        CTestCloudServer server(6, {0xD0, 0x00, 0xD0, 0x00, 0xD0, 0x00});
        AimAt(server.Port());
        page_->ShowStoredMessage(test::Message("ping", MSG_PING, 0, {}));
        Find<QSpinBox>(*page_, "repeatTimesBox")->setValue(3);
        Find<QSpinBox>(*page_, "repeatEveryBox")->setValue(0);
        Click(*page_, "repeatButton");
        QLabel* counts = Find<QLabel>(*page_, "repeatCounts");
        QVERIFY(WaitFor([&] { return !Panel()->Running(); }));
        QCOMPARE(counts->text(), QStringLiteral("已发送 3 / 已应答 3"));
        QCOMPARE(server.Received(), (Bytes{0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00}));

        // Idle for a second, the connection gets a ping of its own, logged as sent.
        Find<QSpinBox>(*page_, "pingIntervalBox")->setValue(1);
        Find<QCheckBox>(*page_, "autoPingBox")->setChecked(true);
        // Three repeats are logged already, so the fourth entry is the automatic ping. The box is
        // cleared right after it, because a further ping would take the server past the 8 bytes (4
        // pings of 2) that the last wait compares for equality.
        QVERIFY(WaitFor([&] { return page_->SentLog().EntryCount() == 4; }));
        Find<QCheckBox>(*page_, "autoPingBox")->setChecked(false);
        // Logged as sent is not yet read by the server: wait for the bytes themselves.
        QVERIFY(WaitFor([&] { return server.Received().size() == 8; }));
    }

    // The auto-ping's ping during a repeat, and its answer, are the
    // auto-ping's: the push data repeated, which nothing answers, stays unanswered.
    void AnAutoPingsAnswerIsNotTheRepeats() {
        EncodeFields fields;
        fields.targetDeviceId = "D2";
        fields.dataOrPath = "x";
        const PacketPtr push = PacketPushData("D2", Bytes{'x'});
        CTestCloudServer server(PacketBytes(*push).size() + 2, {0xD0, 0x00});  // the ping's answer, after the push
        AimAt(server.Port());
        page_->ShowStoredMessage(test::Message("push", MSG_PUSH_DATA, 0, fields));
        Find<QSpinBox>(*page_, "repeatTimesBox")->setValue(1);
        Find<QSpinBox>(*page_, "repeatEveryBox")->setValue(0);
        // Idle a second after the push: within the two the repeat waits for its answer.
        Find<QSpinBox>(*page_, "pingIntervalBox")->setValue(1);
        Find<QCheckBox>(*page_, "autoPingBox")->setChecked(true);
        const auto pingAnswered = [&] {
            const CLogPanel& log = page_->ReceivedLog();
            for (size_t i = 0; i < log.EntryCount(); ++i)
                if (log.EntryAt(i).messageType == MSG_PING_RESP) return true;
            return false;
        };
        Click(*page_, "repeatButton");
        bool answeredDuringTheRepeat = false;
        QVERIFY(WaitFor([&] {
            answeredDuringTheRepeat = answeredDuringTheRepeat || (Panel()->Running() && pingAnswered());
            return !Panel()->Running();
        }));
        Find<QCheckBox>(*page_, "autoPingBox")->setChecked(false);
        QCOMPARE(Find<QLabel>(*page_, "repeatCounts")->text(), QStringLiteral("已发送 1 / 已应答 0 / 超时 1"));
        QVERIFY(answeredDuringTheRepeat);  // the case this is about did happen
    }

    // Not connected, each ping opens a connection the server closes for want
    // of a connect request: the closes are counted, never as answers.
    void RepeatCountsACloseAsNoAnswer() {
        CHeadlessServer server;
        AimAt(server.Port());
        page_->ShowStoredMessage(test::Message("ping", MSG_PING, 0, {}));
        Find<QSpinBox>(*page_, "repeatTimesBox")->setValue(3);
        Find<QSpinBox>(*page_, "repeatEveryBox")->setValue(300);  // each close comes before the next send
        Click(*page_, "repeatButton");
        QVERIFY(WaitFor([&] { return !Panel()->Running(); }, 20000));
        const QString counts = Find<QLabel>(*page_, "repeatCounts")->text();
        QVERIFY2(counts.startsWith(QStringLiteral("已发送 3 / 已应答 0 / 连接关闭 ")), qPrintable(counts));
    }

    // A second run of a set that begins with a connect request connects
    // afresh (先重新连接, on by default), so its connect is answered again;
    // without it the open connection's server refuses the second connect.
    void ASecondSequenceRunConnectsAfresh() {
        CHeadlessServer server;
        AimAt(server.Port());
        EncodeFields fields;
        fields.deviceId = "D1";
        fields.apiKey = "key";
        MessageSet set;
        set.host = "127.0.0.1";
        set.port = server.Port();
        set.messages = {test::Message("connect", MSG_CONNECT, CONNECT_FLAGS_API_KEY, fields),
                        test::Message("ping", MSG_PING, 0, {})};
        for (StoredMessage& message : set.messages) message.expect = {ExpectKind::RETURN_CODE, 0, 5000};
        Open(set);
        QCheckBox* reconnect = Find<QCheckBox>(*page_, "reconnectBox");
        QVERIFY(reconnect->isChecked());
        const auto run = [&] {
            Click(*page_, "sequenceButton");
            return WaitFor([&] { return !Panel()->Running(); }, 20000);
        };
        for (int round = 0; round < 2; ++round) {
            QVERIFY(run());
            QCOMPARE(Panel()->Mark(0), StepMark::ANSWERED);
            QCOMPARE(Panel()->Mark(1), StepMark::ANSWERED);
            QCOMPARE(List(*page_)->topLevelItem(0)->text(1), QStringLiteral("已应答"));
        }
        reconnect->setChecked(false);
        QVERIFY(run());
        QCOMPARE(Panel()->Mark(0), StepMark::DIFFERED);

        // A set that begins otherwise leaves the open connection to its messages.
        set.messages = {set.messages[1]};
        Open(set);
        QVERIFY(!reconnect->isChecked());
    }

private:
    // Needs dialogs_ to exist already. The page is sized and shown so that mouse clicks meet
    // laid-out, visible buttons.
    std::unique_ptr<CJrvBenchDlg> MakePage() {
        auto page = std::make_unique<CJrvBenchDlg>(*dialogs_);
        page->resize(1300, 760);
        page->show();
        return page;
    }
    static QTreeWidget* List(const CJrvBenchDlg& page) { return Find<QTreeWidget>(page, "messageList"); }
    // Find gives null for an unknown name or another widget type, so the name must be the object
    // name of a QPushButton on that page.
    static void Click(const CJrvBenchDlg& page, const char* name) {
        QTest::mouseClick(Find<QPushButton>(page, name), Qt::LeftButton);
    }
    // Looked up again on each call, since a test may replace page_ and a kept pointer would then
    // dangle.
    CMessageSetPanel* Panel() const { return Find<CMessageSetPanel>(*page_, "messageSetPanel"); }
    void AimAt(int port) {
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(port));
    }
    // Expects no message recorded so far, so call it before anything that raises a box. A failed
    // check here leaves this helper but not the calling test.
    void Open(const MessageSet& set) {
        dialogs_->chosenSetFile = dir_.filePath(QStringLiteral("open.jrvset.json"));
        std::string reason;
        QVERIFY(WriteMessageSetFile(dialogs_->chosenSetFile.toStdString(), set, reason));
        Click(*page_, "openButton");
        QCOMPARE(dialogs_->messages.size(), 0);
    }

    // Members are destroyed in reverse order: the page first, then its dialogs, then the folder
    // with the files.
    QTemporaryDir dir_;
    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CJrvBenchDlg> page_;
};

JRV_REGISTER_TEST(CMessageSetPageTest);

}  // namespace jrv

#include "message_set_page_test.moc"
