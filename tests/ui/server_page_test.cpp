// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The server page with real devices on 127.0.0.1: start and stop, the device
// list and the device-ID choice, the command push and the log.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHeaderView>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <optional>

#include "capture_builder.h"
#include "json_lines.h"
#include "codec/device_builders.h"
#include "payload/text_payloads.h"
#include "page_driver.h"
#include "server/simulated_server.h"
#include "test_classes.h"
#include "test_peers.h"
#include "ui/local_addresses.h"
#include "ui/log_panel.h"
#include "ui/qt_text.h"
#include "ui/simulator_server_page.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

const Bytes CONNECT_ACCEPTED = {0x20, 0x02, 0x00, 0x00};

}  // namespace

class CServerPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        page_ = std::make_unique<CSimulatorServerPage>(*dialogs_);
        page_->resize(900, 600);
        page_->show();
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    void cleanup() { page_.reset(); }

    void StartState() {
        QCOMPARE(StartButton()->text(), QStringLiteral("开始监听"));
        QCOMPARE(PortField()->text(), QStringLiteral("876"));
        QVERIFY(!page_->IsListening());
        const QStringList headers = {QStringLiteral("设备ID"), QStringLiteral("设备IP地址"), QStringLiteral("连接时间"),
                                     QStringLiteral("收包数"), QStringLiteral("最后收包"), QStringLiteral("空闲断开(秒)")};
        for (int column = 0; column < headers.size(); ++column)
            QCOMPARE(DeviceList()->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
        // Every address first, as the server listens by default; then the addresses of
        // the machine's interfaces, loopback among them.
        QComboBox* addresses = Find<QComboBox>(*page_, "addressList");
        QStringList expected;
        for (const std::string& address : InterfaceIPv4Addresses()) expected << FromUtf8(address);
        expected.sort();
        expected.prepend(QStringLiteral("所有地址 (0.0.0.0)"));
        QCOMPARE(addresses->currentIndex(), 0);
        QStringList shown;
        for (int i = 0; i < addresses->count(); ++i) shown << addresses->itemText(i);
        QCOMPARE(shown, expected);
        QVERIFY(shown.contains(QStringLiteral("127.0.0.1")));
        QLabel* hint = Find<QLabel>(*page_, "hint");
        QVERIFY(hint->text().startsWith(QStringLiteral("提示：\n\n模拟服务器只是简单模拟设备云的本地服务器")));
        QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!page_->HostName().isEmpty());
    }

    void RefusesPortsOutsideTcp_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("negative") << "-1";
        QTest::newRow("above 65535") << "65536";
    }
    void RefusesPortsOutsideTcp() {
        QFETCH(QString, port);
        PortField()->setText(port);
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("端口号错误，请重新输入")});
        QCOMPARE(dialogs_->captions, QStringList{QStringLiteral("JrvBench")});
        QVERIFY(!page_->IsListening());
        QCOMPARE(StartButton()->text(), QStringLiteral("开始监听"));
    }

    void APortInUseCannotBeListenedOn() {
        CTestCloudServer other(1, {});
        // Digits followed by letters: the digits give the port.
        PortField()->setText(QString::number(other.Port()) + QStringLiteral("abc"));
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("创建服务器失败")});
        QVERIFY(!page_->IsListening());
    }

    void RecordsTheServedConnectionsUntilListeningEnds() {
        const std::string path = test::TempPath("served_page.pcap");
        dialogs_->savedFile = QString::fromStdString(path);
        QTest::mouseClick(RecordButton(), Qt::LeftButton);
        QVERIFY(page_->IsRecording());
        QCOMPARE(RecordButton()->text(), QStringLiteral("停止录制"));
        PortField()->setText(QStringLiteral("0"));
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        const int port = page_->ListeningPort();
        const Bytes connect = ConnectPacket("dev-r");
        {
            TestDevice device(port);
            device.Send(connect);
            QCOMPARE(device.Read(4).size(), size_t{4});
            device.Send(Bytes{0xC0, 0x00});
            QCOMPARE(device.Read(2).size(), size_t{2});
        }
        QVERIFY(WaitFor([&] { return Rows() == 0 && page_->LogPanel().EntryCount() == 3; }));  // the device has left
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(!page_->IsRecording());  // the listening it recorded is over
        QCOMPARE(RecordButton()->text(), QStringLiteral("录制…"));

        const test::StreamBytes recorded = test::ReadStreamBytes(path, static_cast<uint16_t>(port));
        std::remove(path.c_str());
        QCOMPARE(recorded.notes, uint64_t{0});
        QCOMPARE(recorded.fromDevice.size(), size_t{1});
        Bytes sent = connect;
        sent.insert(sent.end(), {0xC0, 0x00});
        QCOMPARE(recorded.fromDevice[0], sent);
        QCOMPARE(recorded.fromCloud[0], (Bytes{0x20, 0x02, 0x00, 0x00, 0xD0, 0x00}));

        dialogs_->savedFile = QStringLiteral("/no/such/folder/x.pcap");
        QTest::mouseClick(RecordButton(), Qt::LeftButton);
        QVERIFY(!page_->IsRecording());
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY(dialogs_->messages[0].startsWith(QStringLiteral("无法录制")));
    }

    // The log filters by the device and the type the server named, and saves
    // each packet with the members and values `read --json --device` gives it.
    void FiltersTheLogAndSavesWhatReadGives() {
        const std::string capture = test::TempPath("served_log.pcap");
        const int port = ListenRecorded(capture);
        {
            std::optional<TestDevice> first(std::in_place, port);
            TestDevice second(port);
            first->Send(ConnectPacket("dev-a"));
            QCOMPARE(first->Read(4).size(), size_t{4});
            second.Send(ConnectPacket("dev-b"));
            QCOMPARE(second.Read(4).size(), size_t{4});
            first->Send(Bytes{0xC0, 0x00});
            QCOMPARE(first->Read(2).size(), size_t{2});
            first.reset();
            QVERIFY(WaitFor([&] { return Rows() == 1 && page_->LogPanel().EntryCount() == 4; }));
        }
        QVERIFY(WaitFor([&] { return Rows() == 0 && page_->LogPanel().EntryCount() == 5; }));
        QTest::mouseClick(StartButton(), Qt::LeftButton);  // the recording ends with the listening

        CTextRowsView* log = Find<CTextRowsView>(*page_, "logBox");
        QTest::keyClicks(Find<QLineEdit>(*page_, "logBoxDeviceFilter"), "dev-a");
        const CLogPanel& panel = page_->LogPanel();
        // The log shows each entry as its summary line.
        QCOMPARE(log->AllText(), panel.EntryAt(1).summary + panel.EntryAt(2).summary + panel.EntryAt(4).summary);
        QComboBox* types = Find<QComboBox>(*page_, "logBoxTypeFilter");
        types->setCurrentIndex(types->findText(QStringLiteral("连接设备云消息")));
        QCOMPARE(log->AllText(), panel.EntryAt(4).summary);

        types->setCurrentIndex(0);
        const std::vector<QJsonObject> saved = SavedLog();
        std::vector<QJsonObject> read = ReadFromDevices(capture, port);
        QCOMPARE(saved.size(), size_t{3});  // connect, ping, and the device's leaving without a packet
        const QJsonValue source = saved[0].value(QStringLiteral("source"));
        std::erase_if(read, [&](const QJsonObject& packet) { return packet.value(QStringLiteral("source")) != source; });
        QCOMPARE(MemberNames(saved[2]), (QStringList{QStringLiteral("text"), QStringLiteral("time")}));
        QCOMPARE(read.size(), size_t{2});
        const QString verdicts[] = {QStringLiteral("与服务器连接请求成功"), QStringLiteral("成功接收PING数据")};
        for (size_t i = 0; i < read.size(); ++i) {
            // The log's own stamp, with the date, milliseconds and offset.
            const QString time = saved[i].value(QStringLiteral("time")).toString();
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"))
                         .match(time)
                         .hasMatch(),
                     qPrintable(time));
            QCOMPARE(saved[i].value(QStringLiteral("deviceId")).toString(), QStringLiteral("dev-a"));
            QCOMPARE(saved[i].value(QStringLiteral("verdict")).toString(), verdicts[i]);
            QCOMPARE(WithoutTime(saved[i]), AsLogged(read[i]));
        }
    }

    // A packet with a fault is logged with its listing, which stops at the
    // fault; it is still saved whole, as `read --json --device` gives it.
    void SavesAFaultyPacketAsReadGivesIt() {
        const std::string capture = test::TempPath("served_fault.pcap");
        const int port = ListenRecorded(capture);
        Bytes faulty = ConnectPacket("dev-f");
        faulty[4] = 'K';  // the protocol's name
        {
            TestDevice device(port);
            device.Send(faulty);
            QCOMPARE(device.Read(4).size(), size_t{4});  // refused, then closed
            QVERIFY(WaitFor([&] { return page_->LogPanel().EntryCount() == 1; }));
        }
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(page_->LogPanel().Entry(0).find("出错") != std::string::npos);

        const std::vector<QJsonObject> saved = SavedLog();
        const std::vector<QJsonObject> read = ReadFromDevices(capture, port);
        QCOMPARE(saved.size(), size_t{1});
        QCOMPARE(read.size(), size_t{1});
        QCOMPARE(saved[0].value(QStringLiteral("fault")), QJsonValue(true));
        QCOMPARE(WithoutTime(saved[0]), AsLogged(read[0]));
    }

    // Each summary names its packet's key field beside its type, as the
    // dissector's Info column does, unless the line names it already (a
    // connect's device); a device's text in it stays on its line.
    void EachSummaryNamesItsPacketsKeyField() {
        StartOnAnyPort();
        TestDevice device(page_->ListeningPort());
        Accept(device, "dev-k");
        const PacketPtr save = PacketSaveDelimited(std::nullopt, "7", ",;t,22");
        const auto saveBytes = PacketBytes(*save);
        device.Send(Bytes(saveBytes.begin(), saveBytes.end()));
        QCOMPARE(device.Read(6).size(), size_t{6});
        device.Send(Bytes{0xC0, 0x00});
        QCOMPARE(device.Read(2), (Bytes{0xD0, 0x00}));
        TestDevice odd(page_->ListeningPort());
        Accept(odd, "odd\x1B[2J");
        const PacketPtr push = PacketPushData("odd\x1B[2J", Bytes{'h', 'i'});
        const auto pushBytes = PacketBytes(*push);
        device.Send(Bytes(pushBytes.begin(), pushBytes.end()));
        CLogPanel& log = page_->LogPanel();
        const auto summaryOf = [&](const std::string& deviceId, int type) {
            for (size_t k = 0; k < log.EntryCount(); ++k)
                if (log.EntryAt(k).deviceId == deviceId && log.EntryAt(k).messageType == type) return log.EntryAt(k).summary;
            return std::string();
        };
        QVERIFY(WaitFor([&] { return !summaryOf("dev-k", MSG_PUSH_DATA).empty(); }));
        const struct {
            const char* deviceId;
            int type;
            const char* ending;
        } cases[] = {
            {"dev-k", MSG_CONNECT, "-- 与服务器连接请求成功 · 连接设备云消息\r\n"},  // the line names the device
            {"dev-k", MSG_SAVE_DATA, " · SaveData消息 消息编号=7\r\n"},
            {"dev-k", MSG_PING, " · Ping消息\r\n"},  // a ping has no key field
            {"dev-k", MSG_PUSH_DATA, " · PushData消息 设备ID=odd\\x1B[2J\r\n"},  // escaped, as in a line
        };
        for (const auto& c : cases) {
            const std::string summary = summaryOf(c.deviceId, c.type);
            QVERIFY2(summary.ends_with(c.ending), summary.c_str());
        }
    }

    // The address chosen is the one listened on: the first entry every address, another only that one.
    void ListensOnTheChosenAddress() {
        QString other;  // an address of this machine that is not loopback, if it has one
        for (const std::string& address : InterfaceIPv4Addresses())
            if (!address.starts_with("127.")) other = FromUtf8(address);
        QComboBox* addresses = Find<QComboBox>(*page_, "addressList");
        for (const QString& chosen : {QStringLiteral("所有地址 (0.0.0.0)"), QStringLiteral("127.0.0.1")}) {
            addresses->setCurrentIndex(addresses->findText(chosen));
            PortField()->setText(QStringLiteral("0"));
            QTest::mouseClick(StartButton(), Qt::LeftButton);
            QVERIFY(page_->IsListening());
            QVERIFY(Reaches("127.0.0.1", page_->ListeningPort()));
            if (!other.isEmpty()) QCOMPARE(Reaches(other.toStdString(), page_->ListeningPort()), chosen != "127.0.0.1");
            QTest::mouseClick(StartButton(), Qt::LeftButton);
            QVERIFY(!page_->IsListening());
        }
    }

    void ServesRealDevices() {
        PortField()->setText(QString());  // empty: port 0, the system's choice
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(page_->IsListening());
        QCOMPARE(StartButton()->text(), QStringLiteral("停止监听"));
        QCOMPARE(PortField()->text(), QStringLiteral("0"));
        QVERIFY(!PortField()->isEnabled());
        QVERIFY(!Find<QComboBox>(*page_, "addressList")->isEnabled());
        QVERIFY(page_->ListeningPort() > 0);

        TestDevice first(page_->ListeningPort());
        TestDevice second(page_->ListeningPort());
        QVERIFY(first.Connected() && second.Connected());
        first.Send(ConnectPacket("dev-a"));
        QCOMPARE(first.Read(4), CONNECT_ACCEPTED);
        second.Send(ConnectPacket("dev-b"));
        QCOMPARE(second.Read(4), CONNECT_ACCEPTED);

        QVERIFY(WaitFor([&] { return Rows() == 2; }));
        QCOMPARE(Cell(0, 0), QStringLiteral("dev-a"));
        QVERIFY(Cell(1, 1).startsWith(QStringLiteral("127.0.0.1:")));
        QCOMPARE(DeviceChoice()->count(), 2);
        // Nothing was picked, so the first device to come took the pick; the second did not.
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-a"));
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-a"));

        // A click on a row picks it for the push and in the choice.
        ClickRow(1);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-b"));
        ClickRow(0);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-a"));

        Find<QLineEdit>(*page_, "dataPath")->setText(QStringLiteral("abc"));
        QTest::mouseClick(Find<QPushButton>(*page_, "pushButton"), Qt::LeftButton);
        QVERIFY(dialogs_->messages.isEmpty());
        const Bytes command = first.Read(COMMAND_SIZE);
        QCOMPARE(command.size(), COMMAND_SIZE);
        QCOMPARE(command.front(), uint8_t{0xA0});
        QCOMPARE(Bytes(command.end() - 3, command.end()), (Bytes{'a', 'b', 'c'}));

        CLogPanel& log = page_->LogPanel();
        QVERIFY(WaitFor([&] { return log.EntryCount() == 3; }));
        const std::string& newest = log.Entry(0);
        QVERIFY(newest.find("发送到设备dev-a [127.0.0.1:") != std::string::npos);
        QVERIFY(newest.find("成功下发命令请求") != std::string::npos);
        // One line an entry, no blank lines; the text itself stays as the server wrote it.
        std::string summaries;
        for (size_t k = 0; k < log.EntryCount(); ++k) {
            const std::string& summary = log.EntryAt(k).summary;
            QVERIFY(summary.ends_with("\r\n") && summary.find('\n') == summary.size() - 1);
            QVERIFY(log.Entry(k).starts_with(summary.substr(0, summary.find(" -- "))));
            summaries += summary;
        }
        QCOMPARE(Find<CTextRowsView>(*page_, "logBox")->AllText(), summaries);
        QVERIFY(log.Text().find("\r\n\r\n") != std::string::npos);
        QVERIFY(newest.ends_with("\r\n\r\n"));
        // The caret on an entry shows it whole, with its packet's listing.
        CTextRowsView* details = Find<CTextRowsView>(*page_, "logBoxDetails");
        QVERIFY(!details->isVisible());
        QVERIFY(log.EntryAt(1).summary.ends_with("-- 与服务器连接请求成功 · 连接设备云消息\r\n"));
        QVERIFY(log.EntryAt(1).summary.find("127.0.0.1") == std::string::npos);
        CTextRowsView* view = Find<CTextRowsView>(*page_, "logBox");
        const int lineHeight = view->fontMetrics().lineSpacing();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, lineHeight + lineHeight / 2));
        QVERIFY(WaitFor([&] { return details->isVisible(); }));
        size_t clicked = 0;  // the entry whose summary holds the caret
        for (int64_t end = 0; clicked < log.EntryCount(); ++clicked) {
            end += static_cast<int64_t>(log.EntryAt(clicked).summary.size());
            if (view->CaretOffset() < end) break;
        }
        QCOMPARE(clicked, size_t{1});
        std::string whole = log.Entry(1);  // without its blank lines
        while (whole.ends_with("\r\n\r\n")) whole.resize(whole.size() - 2);
        QVERIFY(details->AllText().starts_with(whole));
        QVERIFY(details->AllText().find("\r\n\r\n") == std::string::npos);
        // Saved as text, the log is the server's text, not its summaries.
        QTemporaryDir folder;
        dialogs_->savedFile = folder.filePath(QStringLiteral("server.txt"));
        Find<QPushButton>(*page_, "logBoxSave")->click();
        QFile saved(dialogs_->savedFile);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), log.Text());
        QVERIFY2(details->AllText().find("// 消息类型 - 连接设备云消息") != std::string::npos, details->AllText().c_str());

        // The picked device leaves: its row goes, and nothing is picked until the user picks.
        first.Close();
        QVERIFY(WaitFor([&] { return Rows() == 1; }));
        QVERIFY(log.Entry(0).find("主动与服务器断开") != std::string::npos);
        QCOMPARE(DeviceChoice()->currentIndex(), -1);
        QVERIFY(!DeviceList()->currentIndex().isValid());
        QTest::mouseClick(Find<QPushButton>(*page_, "pushButton"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("请先在列表中选择需要发送数据的设备ID!")});
        QCOMPARE(dialogs_->captions, QStringList{QStringLiteral("提示")});

        // Stopping closes the devices and empties the list and the choice; the log stays.
        const std::string logBefore = log.Text();
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(!page_->IsListening());
        QCOMPARE(StartButton()->text(), QStringLiteral("开始监听"));
        QCOMPARE(Rows(), 0);
        QCOMPARE(DeviceChoice()->count(), 0);
        QVERIFY(PortField()->isEnabled());
        QVERIFY(second.WaitClosed());
        QCOMPARE(log.Text(), logBefore);

        QTest::mouseClick(Find<QPushButton>(*page_, "clearButton"), Qt::LeftButton);
        QVERIFY(Find<CTextRowsView>(*page_, "logBox")->AllText().empty());
        QCOMPARE(PortField()->text(), QStringLiteral("0"));
    }

    // Down in the list picks the next device, and the push goes to the device shown.
    void KeyboardPickIsThePushTarget() {
        StartOnAnyPort();
        TestDevice first(page_->ListeningPort()), second(page_->ListeningPort());
        Accept(first, "dev-a");
        Accept(second, "dev-b");
        QVERIFY(WaitFor([&] { return Rows() == 2; }));
        DeviceList()->setFocus();
        QTest::keyClick(DeviceList(), Qt::Key_Down);
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-b"));
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-b"));
        PushAndExpect(second, first);

        // And in the choice, with the keyboard: the list follows.
        DeviceChoice()->setFocus();
        QTest::keyClick(DeviceChoice(), Qt::Key_Up);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-a"));
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-a"));
        PushAndExpect(first, second);
    }

    // Devices that come and go around the pick leave it where it is, sorted or filtered.
    void PickStaysOnItsDevice() {
        StartOnAnyPort();
        TestDevice a(page_->ListeningPort()), b(page_->ListeningPort());
        Accept(a, "dev-a");
        Accept(b, "dev-b");
        QVERIFY(WaitFor([&] { return Rows() == 2; }));
        ClickRow(1);
        TestDevice c(page_->ListeningPort());
        Accept(c, "a-long-device-identifier-0001");
        QVERIFY(WaitFor([&] { return Rows() == 3; }));
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-b"));
        a.Close();
        QVERIFY(WaitFor([&] { return Rows() == 2; }));
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-b"));
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-b"));

        // The whole ID is shown: its column is as wide as the longest one.
        const int idWidth = DeviceList()->fontMetrics().horizontalAdvance(QStringLiteral("a-long-device-identifier-0001"));
        QVERIFY(DeviceList()->columnWidth(0) >= idWidth);

        // Sorted by ID with a click on its header: the long ID comes first, the pick stays.
        const QHeaderView* header = DeviceList()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(Cell(0, 0), QStringLiteral("a-long-device-identifier-0001"));
        QCOMPARE(CurrentRowId(), QStringLiteral("dev-b"));
        PushAndExpect(b, c);

        // Filtered down to another device: the choice still shows the pick and the push goes there.
        QTest::keyClicks(Find<QLineEdit>(*page_, "deviceFilter"), QStringLiteral("long"));
        QCOMPARE(Rows(), 1);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-b"));
        PushAndExpect(b, c);
    }

    // Port 0: the port the system chose is shown; the field keeps what was taken.
    // The encoding chosen while listening applies to the devices that follow,
    // and the figures of each device come in.
    void ShowsChosenPortEncodingAndFigures() {
        StartOnAnyPort();
        QCOMPARE(PortField()->text(), QStringLiteral("0"));
        QVERIFY(Find<QLabel>(*page_, "listenLine")->text().contains(QString::number(page_->ListeningPort())));
        page_->SetWireEncoding(WireEncoding::UTF8);
        TestDevice device(page_->ListeningPort());
        Accept(device, "设备一");
        QVERIFY(WaitFor([&] { return Rows() == 1; }));
        QCOMPARE(Cell(0, 0), QStringLiteral("设备一"));
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("设备一"));
        device.Send(Bytes{0xC0, 0x00});
        QCOMPARE(device.Read(2).size(), size_t{2});
        QVERIFY(WaitFor([&] { return Cell(0, 3) == QStringLiteral("2"); }));
        QVERIFY(!Cell(0, 2).isEmpty() && !Cell(0, 4).isEmpty());
        const int idle = Cell(0, 5).toInt();
        QVERIFY(idle > 200 && idle <= 240);
        QVERIFY(WaitFor([&] { return page_->LogPanel().EntryCount() == 2; }));
        QVERIFY(page_->LogPanel().Entry(1).find("设备一") != std::string::npos);
    }

    void BrowseChecksThePortAndFillsThePath() {
        PortField()->setText(QString());
        dialogs_->chosenFile = QStringLiteral("/tmp/command file.bin");
        QTest::mouseClick(Find<QPushButton>(*page_, "browse"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("请输入一个整数。")});
        QCOMPARE(dialogs_->fileChoices, 1);  // the browse goes on all the same
        QCOMPARE(Find<QLineEdit>(*page_, "dataPath")->text(), QStringLiteral("/tmp/command file.bin"));
        QCOMPARE(PortField()->text(), QStringLiteral("876"));
    }

private:
    static constexpr size_t COMMAND_SIZE = 2 + 2 + 36 + 4 + 3;

    void StartOnAnyPort() {
        PortField()->setText(QStringLiteral("0"));
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(page_->IsListening());
    }
    static void Accept(TestDevice& device, std::string_view id) {
        QVERIFY(device.Connected());
        device.Send(ConnectPacket(id));
        QCOMPARE(device.Read(4), CONNECT_ACCEPTED);
    }
    // Pushes "abc": `target` gets the command, `other` nothing (it answers a ping first).
    void PushAndExpect(TestDevice& target, TestDevice& other) {
        Find<QLineEdit>(*page_, "dataPath")->setText(QStringLiteral("abc"));
        QTest::mouseClick(Find<QPushButton>(*page_, "pushButton"), Qt::LeftButton);
        QVERIFY(dialogs_->messages.isEmpty());
        const Bytes command = target.Read(COMMAND_SIZE);
        QCOMPARE(command.size(), COMMAND_SIZE);
        QCOMPARE(command.front(), uint8_t{0xA0});
        other.Send(Bytes{0xC0, 0x00});
        QCOMPARE(other.Read(2), (Bytes{0xD0, 0x00}));
    }
    // Listening on the port the system chooses, recorded into capture: the port.
    int ListenRecorded(const std::string& capture) {
        dialogs_->savedFile = QString::fromStdString(capture);
        QTest::mouseClick(RecordButton(), Qt::LeftButton);
        PortField()->setText(QStringLiteral("0"));
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        return page_->ListeningPort();
    }
    // The log as shown, saved with 保存日志… as JSON Lines.
    std::vector<QJsonObject> SavedLog() {
        QTemporaryDir folder;
        dialogs_->savedFile = folder.filePath(QStringLiteral("log.jsonl"));
        QTest::mouseClick(Find<QPushButton>(*page_, "logBoxSave"), Qt::LeftButton);
        return ReadJsonLinesFile(dialogs_->savedFile);
    }
    // What `read --json --device` gives for the capture's packets from the devices; the capture goes.
    static std::vector<QJsonObject> ReadFromDevices(const std::string& capture, int port) {
        std::vector<QJsonObject> read = ReadCaptureJson(QString::fromStdString(capture),
                                                        {QStringLiteral("--device"), QStringLiteral("--port"),
                                                         QString::number(port)});
        std::remove(capture.c_str());
        std::erase_if(read, [](const QJsonObject& packet) {
            return packet.value(QStringLiteral("direction")).toString() != QStringLiteral("设备→云");
        });
        return read;
    }
    // A packet read from the capture without a capture's own members, the
    // server's what-text, the side the log does not know, and the time.
    // Whether a TCP connection to the address and port is accepted.
    static bool Reaches(const std::string& address, int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        close(fd);
        return reached;
    }
    static QJsonObject AsLogged(QJsonObject packet) {
        for (const char* name : {"number", "stream", "resultText", "destination", "time"}) packet.remove(QLatin1String(name));
        return packet;
    }
    // A saved entry without what only the log knows: its stamp, the device it names and its verdict.
    static QJsonObject WithoutTime(QJsonObject entry) {
        for (const char* name : {"time", "deviceId", "verdict"}) entry.remove(QLatin1String(name));
        return entry;
    }
    int Rows() const { return DeviceList()->model()->rowCount(); }
    QString Cell(int row, int column) const {
        return DeviceList()->model()->index(row, column).data().toString();
    }
    QString CurrentRowId() const {
        const QModelIndex current = DeviceList()->currentIndex();
        return current.isValid() ? DeviceList()->model()->index(current.row(), 0).data().toString() : QString();
    }
    void ClickRow(int row) {
        const QRect rect = DeviceList()->visualRect(DeviceList()->model()->index(row, 0));
        QTest::mouseClick(DeviceList()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QPushButton* RecordButton() const { return Find<QPushButton>(*page_, "recordButton"); }
    QPushButton* StartButton() const { return Find<QPushButton>(*page_, "startButton"); }
    QLineEdit* PortField() const { return Find<QLineEdit>(*page_, "portField"); }
    QTreeView* DeviceList() const { return Find<QTreeView>(*page_, "deviceList"); }
    QComboBox* DeviceChoice() const { return Find<QComboBox>(*page_, "deviceChoice"); }

    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CSimulatorServerPage> page_;
};

JRV_REGISTER_TEST(CServerPageTest);

}  // namespace jrv

#include "server_page_test.moc"
