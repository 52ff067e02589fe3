// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger page and its editor panels, driven as a user would: choices,
// typing, clicks, and a send to a real server on 127.0.0.1.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <cstdio>

#include "capture_builder.h"
#include "codec/message_catalogue.h"
#include "layout_check.h"
#include "page_driver.h"
#include "test_classes.h"
#include "test_peers.h"
#include "payload/json_forms.h"
#include "ui/dialogs.h"
#include "ui/jrvbench_dlg.h"
#include "ui/qt_text.h"
#include "ui/log_panel.h"
#include "ui/long_text_edit.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

// What a user's choice in a drop-down list does: the item becomes current and the list says it was chosen.
void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

}  // namespace

class CDebuggerPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        page_ = std::make_unique<CJrvBenchDlg>(*dialogs_);
        page_->resize(1000, 700);
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    void cleanup() { page_.reset(); }

    void StartState() {
        QCOMPARE(TypeList()->currentText(), QStringLiteral("Connect"));
        QCOMPARE(TypeList()->count(), 4);
        QCOMPARE(SubtypeList()->currentText(), QStringLiteral("连接方式一：设备ID + ApiKey"));
        QCOMPARE(SubtypeList()->count(), 2);
        QVERIFY(Panel("CConnectReqApiView")->isVisible());
        QCOMPARE(VisiblePanels(), 1);
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：socket未连接"));
        QVERIFY(!Button("sendButton")->isEnabled());
        QVERIFY(!Button("disconnectButton")->isEnabled());
        QVERIFY(Button("encodeButton")->isEnabled());
        QVERIFY(Button("clearButton")->isEnabled());
        QCOMPARE(Find<QLineEdit>(*page_, "portBox")->text(), QStringLiteral("876"));
        QCOMPARE(Find<QLineEdit>(*page_, "hostBox")->text(), QStringLiteral("localhost"));
        QVERIFY(HexBox()->Text().empty());
        QVERIFY(Find<QLabel>(*page_, "usageText")->text().startsWith(QStringLiteral("使用说明：\n1. 在<消息信息>中填写各种JRV消息")));
    }

    // 使用说明 and 消息集 fold away and back, each column narrowing to its
    // button and giving the logs the width; a new page starts with both shown.
    void TheSideColumnsFoldAndUnfold() {
        struct Fold {
            const char* toggle;
            const char* body;
            const char* column;
        };
        const QWidget* log = Find<QWidget>(*page_, "sentLog");
        for (const Fold& fold : {Fold{"usageToggle", "usageText", "buttonColumn"},
                                 Fold{"messageSetToggle", "messageSetBody", "messageSetPanel"}}) {
            auto* toggle = Find<QToolButton>(*page_, fold.toggle);
            QWidget* column = Find<QWidget>(*page_, fold.column);
            SettleLayouts(*page_);
            const int columnWidth = column->width();
            const int logWidth = log->width();
            QVERIFY(toggle->isChecked() && Find<QWidget>(*page_, fold.body)->isVisible());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(!Find<QWidget>(*page_, fold.body)->isVisible());
            QVERIFY(WaitFor([&] { return column->width() < columnWidth && log->width() > logWidth; }));
            SettleLayouts(*page_);
            const QStringList faults = LayoutFaults(*page_);  // the buttons left stay whole
            for (const QString& fault : faults) qWarning("%s folded: %s", fold.toggle, qPrintable(fault));
            QVERIFY(faults.isEmpty());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(Find<QWidget>(*page_, fold.body)->isVisible());
            QVERIFY(WaitFor([&] { return column->width() == columnWidth && log->width() == logWidth; }));
            QTest::mouseClick(toggle, Qt::LeftButton);  // left folded, for the next page to ignore
            QVERIFY(WaitFor([&] { return column->width() < columnWidth; }));
        }
        CJrvBenchDlg next(*dialogs_);
        for (const char* toggle : {"usageToggle", "messageSetToggle"}) QVERIFY(Find<QToolButton>(next, toggle)->isChecked());
        for (const char* body : {"usageText", "messageSetBody"}) QVERIFY(!Find<QWidget>(next, body)->isHidden());
    }

    void TypesAndSubtypesShowTheirPanels() {
        QTest::keyClicks(HexBox(), "C000");
        Choose(TypeList(), 2);  // SaveData
        QVERIFY(HexBox()->Text().empty());
        QVERIFY(!Button("sendButton")->isEnabled());
        QCOMPARE(SubtypeList()->count(), 7);
        QCOMPARE(SubtypeList()->currentText(), QStringLiteral("数据类型一：Json数据1"));
        QVERIFY(Panel("CTransJsonDataView")->isVisible());
        QVERIFY(!Find<QLineEdit>(*page_, "defaultTime")->isVisible());
        QCOMPARE(VisiblePanels(), 1);

        QPlainTextEdit* data = Find<QPlainTextEdit>(*Panel("CTransJsonDataView"), "dataText");
        Choose(SubtypeList(), 6);  // float data: the example fills an empty data box
        QCOMPARE(data->toPlainText(), QStringLiteral("1,0.5;100,-0.9;2,8"));
        QVERIFY(Find<QLineEdit>(*page_, "defaultTime")->isVisible());
        data->setPlainText(QStringLiteral("{\"a\":1}"));
        Choose(SubtypeList(), 5);
        Choose(SubtypeList(), 6);  // a data box with text keeps it
        QCOMPARE(data->toPlainText(), QStringLiteral("{\"a\":1}"));

        Choose(SubtypeList(), 1);  // binary
        QVERIFY(Panel("CTransBinDataView")->isVisible());
        QCOMPARE(VisiblePanels(), 1);
        Choose(SubtypeList(), 0);
        QVERIFY(Panel("CTransJsonDataView")->isVisible());
        QVERIFY(!Find<QLineEdit>(*page_, "defaultTime")->isVisible());
        QCOMPARE(data->toPlainText(), QStringLiteral("{\"a\":1}"));

        for (const int type : {1, 3}) {  // PushData, Ping: no subtypes
            Choose(TypeList(), type);
            QVERIFY(!Find<QLabel>(*page_, "subtypeLabel")->isVisible());
            QVERIFY(!SubtypeList()->isVisible());
        }
        QVERIFY(Panel("CPinView")->isVisible());
        Choose(TypeList(), 1);
        QVERIFY(Panel("CPushDataView")->isVisible());
        Choose(TypeList(), 2);  // back: what was typed is still there
        QCOMPARE(data->toPlainText(), QStringLiteral("{\"a\":1}"));

        Choose(TypeList(), 0);
        Choose(SubtypeList(), 1);
        QVERIFY(Panel("CConnectReqAuthInfoView")->isVisible());
        QCOMPARE(VisiblePanels(), 1);
    }

    void ChoosingTheCurrentItemAgainChangesNothing() {
        QTest::keyClicks(HexBox(), "C0 00");
        Choose(TypeList(), 0);
        Choose(SubtypeList(), 0);
        QCOMPARE(HexBox()->Text(), std::string("C0 00"));
        QVERIFY(Button("sendButton")->isEnabled());
    }

    void HexTextDecidesTheSendButton() {
        QTest::keyClicks(HexBox(), "C");
        QVERIFY(!Button("sendButton")->isEnabled());  // an odd digit count leaves it as it was
        QTest::keyClicks(HexBox(), "0");
        QVERIFY(Button("sendButton")->isEnabled());
        QTest::keyClicks(HexBox(), " 0");
        QVERIFY(Button("sendButton")->isEnabled());  // odd again: still as it was
        QTest::keyClick(HexBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(HexBox(), Qt::Key_Delete);
        QVERIFY(HexBox()->Text().empty());
        QVERIFY(!Button("sendButton")->isEnabled());
        QTest::keyClicks(HexBox(), "  ");
        QTest::keyClick(HexBox(), Qt::Key_Return);
        QVERIFY(Button("sendButton")->isEnabled());  // blanks convert to no bytes
        QVERIFY(dialogs_->messages.isEmpty());
    }

    void EncodeFillsTheHexBoxOrRefuses() {
        Choose(TypeList(), 3);
        Click("encodeButton");
        QCOMPARE(HexBox()->Text(), std::string("0XC0 0X00 "));
        QVERIFY(Button("sendButton")->isEnabled());

        Choose(TypeList(), 2);
        Find<QPlainTextEdit>(*page_, "dataText")->setPlainText(QStringLiteral("{not json"));
        Click("encodeButton");
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("json字符串不符合json格式")});
        QCOMPARE(dialogs_->captions, QStringList{QStringLiteral("提示")});
        QVERIFY(HexBox()->Text().empty());
        QVERIFY(!Button("sendButton")->isEnabled());
    }

    void MessageNumberBoxes() {
        Choose(TypeList(), 2);
        QLineEdit* jsonNumber = Find<QLineEdit>(*Panel("CTransJsonDataView"), "messageNumber");
        QTest::keyClicks(jsonNumber, "12ab3");
        QCOMPARE(jsonNumber->text(), QStringLiteral("123"));  // digits only

        Choose(SubtypeList(), 1);
        QWidget& binary = *Panel("CTransBinDataView");
        QLineEdit* binNumber = Find<QLineEdit>(binary, "messageNumber");
        QTest::keyClicks(binNumber, "ab");
        QCOMPARE(binNumber->text(), QStringLiteral("ab"));
        Find<QLineEdit>(binary, "description")->setText(QStringLiteral("{\"ds_id\":\"pic\"}"));
        Find<QLineEdit>(binary, "dataOrPath")->setText(QStringLiteral("xyz"));
        Click("encodeButton");  // letters reach the encode action and count as no number
        QVERIFY(dialogs_->messages.isEmpty());
        QVERIFY(HexBox()->Text().rfind("0X80 ", 0) == 0);
    }

    void BrowseFillsOnlyThePath() {
        Choose(TypeList(), 1);
        QWidget& push = *Panel("CPushDataView");
        QLineEdit* target = Find<QLineEdit>(push, "targetDeviceId");
        QLineEdit* path = Find<QLineEdit>(push, "dataOrPath");
        target->setText(QStringLiteral("dev-2"));
        path->setText(QStringLiteral("typed data"));
        dialogs_->chosenFile.clear();  // the user cancels
        QTest::mouseClick(Find<QPushButton>(push, "browse"), Qt::LeftButton);
        QCOMPARE(dialogs_->fileChoices, 1);
        QCOMPARE(path->text(), QStringLiteral("typed data"));
        QCOMPARE(target->text(), QStringLiteral("dev-2"));
        dialogs_->chosenFile = QStringLiteral("/tmp/my data/packet file.bin");
        QTest::mouseClick(Find<QPushButton>(push, "browse"), Qt::LeftButton);
        QCOMPARE(path->text(), QStringLiteral("/tmp/my data/packet file.bin"));
        QCOMPARE(target->text(), QStringLiteral("dev-2"));
    }

    void PortBoxChecks_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "12a" << "请输入一个整数。";
        QTest::newRow("empty") << "" << "请输入一个整数。";
        QTest::newRow("above the range") << "1000000" << "请输入一个 0 至 999999 之间的整数。";
        QTest::newRow("negative") << "-1" << "请输入一个 0 至 999999 之间的整数。";
    }
    // A bad port is told once per change of the port box, not on every change
    // of the hex box; the focus stays where the user types and neither box's text changes.
    void PortBoxChecks() {
        QFETCH(QString, port);
        QFETCH(QString, message);
        QLineEdit* portBox = Find<QLineEdit>(*page_, "portBox");
        portBox->setText(port);
        HexBox()->setFocus();
        QTest::keyClicks(HexBox(), "C000");  // every change of the hex box reads the fields
        QCOMPARE(dialogs_->messages.size(), 1);
        QCOMPARE(dialogs_->messages.last(), message);
        QCOMPARE(dialogs_->captions.last(), QStringLiteral("JrvBench"));
        QVERIFY(HexBox()->hasFocus());
        QCOMPARE(HexBox()->Text(), std::string("C000"));
        QVERIFY(Button("sendButton")->isEnabled());  // the hex text was still read
        QCOMPARE(portBox->text(), port);
        // A new change of the port box that is still bad is told again, once.
        portBox->setText(port + QStringLiteral("x"));
        QTest::keyClicks(HexBox(), " ");
        QTest::keyClicks(HexBox(), " ");
        QCOMPARE(dialogs_->messages.size(), 2);
        QCOMPARE(portBox->text(), port + QStringLiteral("x"));
        // A send with a port that failed its check goes nowhere, and says why.
        Click("sendButton");
        QCOMPARE(dialogs_->messages.size(), 3);
        QVERIFY(Button("sendButton")->isEnabled());  // a send under way would have disabled it at once
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：socket未连接"));
    }

    // A connect that is never answered: the status says so, 断开连接 gives it up,
    // and the send button follows the hex box, emptied meanwhile by a type change.
    void AConnectUnderWayCanBeCancelled() {
        CSilentPort silent;
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(silent.Port()));
        QTest::keyClicks(HexBox(), "C000");
        Click("sendButton");
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：连接中…"));
        QVERIFY(Button("disconnectButton")->isEnabled());
        Choose(TypeList(), 3);  // Ping: the hex box empties
        QVERIFY(HexBox()->Text().empty());
        Click("disconnectButton");
        QVERIFY(WaitFor([&] { return Button("encodeButton")->isEnabled(); }));
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：socket连接失败"));
        QVERIFY(!Button("sendButton")->isEnabled());
        QVERIFY(!Button("disconnectButton")->isEnabled());
        QCOMPARE(page_->ReceivedLog().EntryCount(), size_t{1});
        QVERIFY(page_->ReceivedLog().Entry(0).find("连接状态：socket连接失败") != std::string::npos);
    }

    // A send asked for while the page's own is under way is not taken, by the
    // button or by Ctrl+Enter: only the first one's end gives the controls back,
    // with one failed connect in the log.
    void ASendWhileOneRunsIsNotTaken() {
        CSilentPort silent;
        QLineEdit* host = Find<QLineEdit>(*page_, "hostBox");
        host->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(silent.Port()));
        QTest::keyClicks(HexBox(), "C000");
        Click("sendButton");
        QVERIFY(!Button("sendButton")->isEnabled());
        Click("sendButton");
        host->setFocus();
        QTest::keyClick(host, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：连接中…"));
        QVERIFY(!Button("sendButton")->isEnabled());
        Click("disconnectButton");
        QVERIFY(WaitFor([&] { return Button("sendButton")->isEnabled(); }));
        QVERIFY(Button("encodeButton")->isEnabled());
        QVERIFY(HexBox()->isEnabled());
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：socket连接失败"));
        QCOMPARE(page_->ReceivedLog().EntryCount(), size_t{1});
        QCOMPARE(page_->SentLog().EntryCount(), size_t{0});
        QVERIFY(!Button("disconnectButton")->isEnabled());

        // The next send is the page's own again, and goes out.
        CTestCloudServer server(2, {});
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        Click("sendButton");
        QVERIFY(WaitFor([&] { return page_->SentLog().EntryCount() == 1 && Button("sendButton")->isEnabled(); }));
        QVERIFY(WaitFor([&] { return server.Received() == Bytes{0xC0, 0x00}; }));
    }

    // Return presses the focused button; Ctrl+Enter sends from the hex box.
    void KeyboardPressesButtonsAndSends() {
        Choose(TypeList(), 3);
        Button("encodeButton")->setFocus();
        QTest::keyClick(Button("encodeButton"), Qt::Key_Return);
        QCOMPARE(HexBox()->Text(), std::string("0XC0 0X00 "));
        CTestCloudServer server(2, {});
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        HexBox()->setFocus();
        QTest::keyClick(HexBox(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(WaitFor([&] { return server.Received().size() == 2; }));
        QCOMPARE(HexBox()->Text(), std::string("0XC0 0X00 "));  // no line break went in
    }

    void SendsToARealServerAndLogsBothWays() {
        CTestCloudServer server(2, {0x20, 0x02, 0x00, 0x00});
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        QTest::keyClicks(HexBox(), "c0 00");
        Click("sendButton");
        // The send runs off the UI thread with its controls disabled.
        QVERIFY(!Button("sendButton")->isEnabled());
        QVERIFY(!Button("encodeButton")->isEnabled());
        QVERIFY(!HexBox()->isEnabled());
        // The connection is a line of the received log, before the answer.
        QVERIFY(WaitFor([&] { return page_->ReceivedLog().EntryCount() == 2 && Button("sendButton")->isEnabled(); }));
        QVERIFY(Button("encodeButton")->isEnabled());
        QVERIFY(HexBox()->isEnabled());
        QCOMPARE(server.Received(), (Bytes{0xC0, 0x00}));
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：socket连接成功"));
        QVERIFY(Button("disconnectButton")->isEnabled());

        // The sent log shows the box's text as typed; the received one the packet's rendering.
        const QRegularExpression sent(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.0\d\d\d\] c0 00\r\n\r\n$)"));
        QVERIFY(sent.match(QString::fromStdString(page_->SentLog().Text())).hasMatch());
        const QRegularExpression received(QStringLiteral(
            R"(^\[\d\d:\d\d:\d\d\.0\d\d\d\] 0X20 0X02 0X00 0X00 \r\n\r\n\[[\d:.]+\] 连接状态：socket连接成功\r\n\r\n$)"));
        QVERIFY(received.match(QString::fromStdString(page_->ReceivedLog().Text())).hasMatch());
        CTextRowsView* sentView = Find<CTextRowsView>(*page_, "sentLog");
        sentView->SelectAll();
        QCOMPARE(sentView->SelectedText(), page_->SentLog().Text());

        Click("clearButton");  // the logs go; the hex box and the connection stay
        QVERIFY(page_->SentLog().Text().empty());
        QVERIFY(Find<CTextRowsView>(*page_, "receivedLog")->AllText().empty());
        QCOMPARE(HexBox()->Text(), std::string("c0 00"));
        QVERIFY(Button("disconnectButton")->isEnabled());

        Click("disconnectButton");
        QVERIFY(WaitFor([&] { return !Button("disconnectButton")->isEnabled(); }));
        QCOMPARE(Find<QLabel>(*page_, "statusLine")->text(), QStringLiteral("连接状态：客户端主动断开连接"));
        QVERIFY(page_->ReceivedLog().Entry(0).find("连接状态：客户端主动断开连接") != std::string::npos);
    }

    void RecordsTheConnectionUntilItEnds() {
        CTestCloudServer server(2, {0xD0, 0x00});
        const std::string path = test::TempPath("debugger_page.pcap");
        dialogs_->savedFile = QString::fromStdString(path);
        Click("recordButton");
        QVERIFY(page_->IsRecording());
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        QTest::keyClicks(HexBox(), "c0 00");
        Click("sendButton");
        // The connection's line and the answer.
        QVERIFY(WaitFor([&] { return page_->ReceivedLog().EntryCount() == 2 && Button("sendButton")->isEnabled(); }));
        Click("disconnectButton");
        QVERIFY(WaitFor([&] { return !page_->IsRecording(); }));  // the recorded connection ended
        QCOMPARE(Button("recordButton")->text(), QStringLiteral("录制…"));

        const test::StreamBytes recorded = test::ReadStreamBytes(path, static_cast<uint16_t>(server.Port()));
        std::remove(path.c_str());
        QCOMPARE(recorded.notes, uint64_t{0});
        QCOMPARE(recorded.fromDevice.size(), size_t{1});
        QCOMPARE(recorded.fromDevice[0], (Bytes{0xC0, 0x00}));
        QCOMPARE(recorded.fromCloud[0], (Bytes{0xD0, 0x00}));
    }

    // The JSON data box and the logs take what a larger window gives.
    void JsonBoxAndLogsGrowWithTheWindow() {
        Choose(TypeList(), 2);  // SaveData: the JSON data box
        QWidget* data = Find<QWidget>(*page_, "dataText");
        QWidget* sent = Find<QWidget>(*page_, "sentLog");
        QVERIFY(WaitFor([&] { return data->isVisible() && data->height() > 0; }));
        const int dataBefore = data->height();
        const int sentBefore = sent->height();
        page_->resize(page_->width(), page_->height() + 400);
        QVERIFY(WaitFor([&] { return data->height() > dataBefore + 80 && sent->height() > sentBefore + 80; }));
    }

    // A message box with a JSON example keeps each of its lines whole.
    void MessageBoxesKeepJsonLinesWhole() {
        const QString text = QStringLiteral("Json格式错误") + FromUtf8(JSON_FORM1_EXAMPLE);
        QMessageBox box;
        PrepareMessageBox(box, text);
        QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label != nullptr);
        QVERIFY(!label->wordWrap());
        int widest = 0;
        for (const QString& line : box.text().split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        QVERIFY(label->sizeHint().width() >= widest);
    }

    void SendOfNoBytesOnlyConnects() {
        CTestCloudServer server(1, {});
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        QTest::keyClicks(HexBox(), " ");
        Click("sendButton");
        QVERIFY(WaitFor([&] { return Button("sendButton")->isEnabled() && Button("disconnectButton")->isEnabled(); }));
        // The client is connected once the kernel has queued the connection; the
        // test server's accept may come a moment later.
        QVERIFY(WaitFor([&] { return server.Accepted(); }));
        QVERIFY(server.Received().empty());
        QCOMPARE(page_->SentLog().EntryCount(), size_t{0});
    }

    // Logs of the sent packets open in the translator with a double click.
    // Entries name the device of the connect request sent, carry their packet
    // and its side, and the type filter picks them out.
    void LogEntriesNameTheDeviceAndThePacket() {
        const Bytes connect = ConnectPacket("dev-d");
        CTestCloudServer server(connect.size(), {0x20, 0x02, 0x00, 0x00});
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        std::string hex;
        for (const uint8_t byte : connect) hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toStdString();
        QTest::keyClicks(HexBox(), hex.c_str());
        Click("sendButton");
        QVERIFY(WaitFor([&] { return page_->ReceivedLog().EntryCount() == 2 && Button("sendButton")->isEnabled(); }));
        const std::string peer = "127.0.0.1:" + std::to_string(server.Port());
        const LogEntry& sent = page_->SentLog().EntryAt(0);
        QCOMPARE(sent.deviceId, std::string("dev-d"));
        QCOMPARE(sent.messageType, int{MSG_CONNECT});
        QCOMPARE(sent.packet, connect);
        QVERIFY(sent.direction == CaptureDirection::FROM_DEVICE);
        QCOMPARE(sent.destination, peer);
        const LogEntry& answer = page_->ReceivedLog().EntryAt(0);
        QCOMPARE(answer.deviceId, std::string("dev-d"));
        QCOMPARE(answer.packet, (Bytes{0x20, 0x02, 0x00, 0x00}));
        QVERIFY(answer.direction == CaptureDirection::FROM_CLOUD);
        QCOMPARE(answer.source, peer);
        QVERIFY(page_->ReceivedLog().EntryAt(1).packet.empty());  // the connection's status line

        QComboBox* types = Find<QComboBox>(*page_, "receivedLogTypeFilter");
        types->setCurrentIndex(types->findText(QStringLiteral("连接设备云响应消息")));
        QCOMPARE(Find<CTextRowsView>(*page_, "receivedLog")->AllText(), answer.text);
    }

    void ADoubleClickOpensTheEntrysPacket() {
        CTestCloudServer server(2, {});
        Find<QLineEdit>(*page_, "hostBox")->setText(QStringLiteral("127.0.0.1"));
        Find<QLineEdit>(*page_, "portBox")->setText(QString::number(server.Port()));
        QTest::keyClicks(HexBox(), "0XC0 0X00");
        Click("sendButton");
        QVERIFY(WaitFor([&] { return page_->SentLog().EntryCount() == 1; }));
        QStringList opened;
        connect(page_.get(), &CJrvBenchDlg::PacketOpened, this, [&](const QString& hex) { opened << hex; });
        CTextRowsView* view = Find<CTextRowsView>(*page_, "sentLog");
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, view->fontMetrics().height() / 2 + 1));
        QCOMPARE(opened, QStringList{QStringLiteral("0XC0 0X00")});
    }

private:
    QComboBox* TypeList() const { return Find<QComboBox>(*page_, "typeList"); }
    QComboBox* SubtypeList() const { return Find<QComboBox>(*page_, "subtypeList"); }
    CLongTextEdit* HexBox() const { return Find<CLongTextEdit>(*page_, "hexBox"); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(*page_, name); }
    QWidget* Panel(const char* name) const { return Find<QWidget>(*page_, name); }
    void Click(const char* name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }
    int VisiblePanels() const {
        int shown = 0;
        for (const char* name : {"CPinView", "CConnectReqApiView", "CConnectReqAuthInfoView", "CPushDataView",
                                 "CTransBinDataView", "CTransJsonDataView"})
            shown += Panel(name)->isVisible() ? 1 : 0;
        return shown;
    }

    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CJrvBenchDlg> page_;
};

JRV_REGISTER_TEST(CDebuggerPageTest);

}  // namespace jrv

#include "debugger_page_test.moc"
