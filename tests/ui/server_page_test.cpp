// The server page with real devices on 127.0.0.1: start and stop, the device
// list and the device-ID choice, the command push and the log.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

#include "capture_builder.h"
#include "codec/device_builders.h"
#include "page_driver.h"
#include "server/simulated_server.h"
#include "test_classes.h"
#include "test_peers.h"
#include "ui/simulator_server_page.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

Bytes ConnectRequest(std::string_view deviceId) {
    const PacketPtr packet = PacketConnectApiKey(deviceId, "key");
    const auto bytes = PacketBytes(*packet);
    return Bytes(bytes.begin(), bytes.end());
}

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
        QCOMPARE(DeviceList()->headerItem()->text(0), QStringLiteral("设备ID"));
        QCOMPARE(DeviceList()->headerItem()->text(1), QStringLiteral("设备IP地址"));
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
        const Bytes connect = ConnectRequest("dev-r");
        {
            CTestDevice device(port);
            Bytes answer;
            device.Send(connect);
            QVERIFY(device.ReceiveAtLeast(4, answer));
            device.Send({0xC0, 0x00});
            QVERIFY(device.ReceiveAtLeast(6, answer));
        }
        QVERIFY(WaitFor([&] { return page_->Server().Table().RowCount() == 0; }));  // the device has left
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

    void ServesRealDevices() {
        PortField()->setText(QString());  // empty: port 0, the system's choice
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(page_->IsListening());
        QCOMPARE(StartButton()->text(), QStringLiteral("停止监听"));
        QCOMPARE(PortField()->text(), QStringLiteral("0"));
        QVERIFY(!PortField()->isEnabled());
        QVERIFY(!Find<QComboBox>(*page_, "addressList")->isEnabled());
        QVERIFY(page_->ListeningPort() > 0);

        CTestDevice first(page_->ListeningPort());
        CTestDevice second(page_->ListeningPort());
        QVERIFY(first.IsConnected() && second.IsConnected());
        Bytes answer;
        first.Send(ConnectRequest("dev-a"));
        QVERIFY(first.ReceiveAtLeast(4, answer));
        QCOMPARE(answer, CONNECT_ACCEPTED);
        answer.clear();
        second.Send(ConnectRequest("dev-b"));
        QVERIFY(second.ReceiveAtLeast(4, answer));
        QCOMPARE(answer, CONNECT_ACCEPTED);

        QCOMPARE(DeviceList()->topLevelItemCount(), 2);
        QCOMPARE(DeviceList()->topLevelItem(0)->text(0), QStringLiteral("dev-a"));
        QVERIFY(DeviceList()->topLevelItem(1)->text(1).startsWith(QStringLiteral("127.0.0.1:")));
        QCOMPARE(DeviceChoice()->count(), 2);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-b"));  // the newest row is selected
        QCOMPARE(page_->Server().Table().SelectedRow(), 1);

        // A click on the first row selects it for the push and in the choice.
        const QRect firstRow = DeviceList()->visualItemRect(DeviceList()->topLevelItem(0));
        QTest::mouseClick(DeviceList()->viewport(), Qt::LeftButton, {}, firstRow.center());
        QCOMPARE(page_->Server().Table().SelectedRow(), 0);
        QCOMPARE(DeviceChoice()->currentText(), QStringLiteral("dev-a"));

        Find<QLineEdit>(*page_, "dataPath")->setText(QStringLiteral("abc"));
        QTest::mouseClick(Find<QPushButton>(*page_, "pushButton"), Qt::LeftButton);
        QVERIFY(dialogs_->messages.isEmpty());
        Bytes command;
        const size_t commandSize = 2 + 2 + 36 + 4 + 3;
        QVERIFY(first.ReceiveAtLeast(commandSize, command));
        QCOMPARE(command.front(), uint8_t{0xA0});
        QCOMPARE(Bytes(command.end() - 3, command.end()), (Bytes{'a', 'b', 'c'}));

        CTextRowsView* log = Find<CTextRowsView>(*page_, "logBox");
        const std::string& newest = page_->Server().Log().Entry(0);
        QVERIFY(newest.find("发送到设备dev-a [127.0.0.1:") != std::string::npos);
        QVERIFY(newest.find("成功下发命令请求") != std::string::npos);
        QCOMPARE(page_->Server().Log().EntryCount(), size_t{3});
        QCOMPARE(log->AllText(), page_->Server().Log().Text());

        // A device that leaves loses its row; no row is selected until the user picks one.
        second.Close();
        QVERIFY(WaitFor([&] { return DeviceList()->topLevelItemCount() == 1; }));
        QCOMPARE(page_->Server().Log().Entry(0).find("主动与服务器断开") != std::string::npos, true);
        QTest::mouseClick(Find<QPushButton>(*page_, "pushButton"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages, QStringList{QStringLiteral("请先在列表中选择需要发送数据的设备ID!")});
        QCOMPARE(dialogs_->captions, QStringList{QStringLiteral("提示")});

        // Stopping closes the devices and empties the list and the choice; the log stays.
        const std::string logBefore = page_->Server().Log().Text();
        QTest::mouseClick(StartButton(), Qt::LeftButton);
        QVERIFY(!page_->IsListening());
        QCOMPARE(StartButton()->text(), QStringLiteral("开始监听"));
        QCOMPARE(DeviceList()->topLevelItemCount(), 0);
        QCOMPARE(DeviceChoice()->count(), 0);
        QVERIFY(PortField()->isEnabled());
        QVERIFY(first.WaitForClose());
        QCOMPARE(page_->Server().Log().Text(), logBefore);

        QTest::mouseClick(Find<QPushButton>(*page_, "clearButton"), Qt::LeftButton);
        QVERIFY(log->AllText().empty());
        QCOMPARE(PortField()->text(), QStringLiteral("0"));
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
    QPushButton* RecordButton() const { return Find<QPushButton>(*page_, "recordButton"); }
    QPushButton* StartButton() const { return Find<QPushButton>(*page_, "startButton"); }
    QLineEdit* PortField() const { return Find<QLineEdit>(*page_, "portField"); }
    QTreeWidget* DeviceList() const { return Find<QTreeWidget>(*page_, "deviceList"); }
    QComboBox* DeviceChoice() const { return Find<QComboBox>(*page_, "deviceChoice"); }

    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CSimulatorServerPage> page_;
};

JRV_REGISTER_TEST(CServerPageTest);

}  // namespace jrv

#include "server_page_test.moc"
