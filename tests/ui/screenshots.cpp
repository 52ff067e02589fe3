// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Takes a picture of each of the three pages of the workbench window, filled
// with a short real session: the debugger sends a connect request to the
// simulated server of the same window, a small fleet of devices connects and
// pings it, the translator lists a save data packet with one line selected
// and its bytes marked.
// Usage: jrvbench_screenshots FOLDER (run under a display, e.g. Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTest>
#include <cstdio>

#include "capture_builder.h"
#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "page_driver.h"
#include "test_peers.h"
#include "ui/text_rows_view.h"
#include "payload/encode_message.h"
#include "ui/app_icon.h"
#include "ui/jrvbench_dlg.h"
#include "ui/jrvbench_receiver.h"
#include "ui/log_panel.h"
#include "ui/long_text_edit.h"
#include "ui/simulator_server_page.h"
#include "ui/translator_page.h"

using namespace jrv;

namespace {

constexpr int FLEET_SIZE = 24;

// A save data of JSON form 1 with a message number, as the debugger encodes it.
std::string SaveDataHexText() {
    EncodeFields fields;
    fields.messageNumber = "258";
    fields.dataText =
        R"({"datastreams":[{"id":"温度","datapoints":[{"at":"2013-04-22 22:22:22","value":36.5}]}]})";
    return EncodeMessage(MSG_SAVE_DATA, SAVE_JSON_FORM1, fields).hexText;
}

// A device's connect, a ping, a save data and their answers, and a faulty ping.
std::string WriteSmallCapture() {
    std::vector<test::Frame> frames;
    test::Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    const PacketPtr connect = PacketConnectApiKey("meter-1001", "key");
    const auto connectBytes = PacketBytes(*connect);
    talk.Send(true, test::Bytes(connectBytes.begin(), connectBytes.end()));
    talk.Send(false, test::Bytes{0x20, 0x02, 0x00, 0x00});
    talk.Send(true, test::Bytes{0xC0, 0x00});
    talk.Send(false, test::Bytes{0xD0, 0x00});
    std::vector<uint8_t> save;
    HexTextToBytes(SaveDataHexText(), save);
    talk.Send(true, save);
    talk.Send(false, test::Bytes{0x90, 0x04, 0x40, 0x01, 0x02, 0x00});
    talk.Send(true, test::Bytes{0xC0, 0x01, 0x00});
    test::NumberTimes(frames);
    const std::string path = test::TempPath("screenshot_capture.pcap");
    test::WriteCapture(path, test::Link::SLL2, frames);
    return path;
}

bool Save(QWidget& window, const QString& path) {
    QCoreApplication::processEvents();
    if (window.grab().save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf16(APP_NAME));
    app.setWindowIcon(AppIcon());
    WaitForDevicesWithEventsRunning();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    CRecordingDialogs dialogs;
    CJrvBenchReceiver window(dialogs);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    CSimulatorServerPage& server = *window.ServerPage();
    Find<QLineEdit>(server, "portField")->setText(QStringLiteral("0"));
    QTest::mouseClick(Find<QPushButton>(server, "startButton"), Qt::LeftButton);
    if (!server.IsListening()) {
        std::fprintf(stderr, "the simulated server did not start\n");
        return 1;
    }

    CJrvBenchDlg& debugger = *window.DebuggerPage();
    QLineEdit* host = Find<QLineEdit>(debugger, "hostBox");
    host->setText(QStringLiteral("127.0.0.1"));
    QLineEdit* port = Find<QLineEdit>(debugger, "portBox");
    port->setText(QString::number(server.ListeningPort()));
    Find<QLineEdit>(debugger, "deviceId")->insert(QStringLiteral("温度计-01"));
    QTest::keyClicks(Find<QLineEdit>(debugger, "apiKey"), QStringLiteral("Kx93-apikey"));
    QTest::mouseClick(Find<QPushButton>(debugger, "encodeButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(debugger, "sendButton"), Qt::LeftButton);
    const bool answered = WaitFor([&] { return debugger.ReceivedLog().EntryCount() == 2; });
    if (!answered) std::fprintf(stderr, "no answer from the simulated server\n");

    // A fleet of devices, each connected and pinging once.
    std::vector<std::unique_ptr<TestDevice>> fleet;
    for (int n = 1; n <= FLEET_SIZE; ++n) {
        auto device = std::make_unique<TestDevice>(server.ListeningPort());
        const PacketPtr connect = PacketConnectApiKey("meter-" + std::to_string(1000 + n), "key");
        const auto bytes = PacketBytes(*connect);
        device->Send(Bytes(bytes.begin(), bytes.end()));
        device->Read(4);
        device->Send(Bytes{0xC0, 0x00});
        device->Read(2);
        fleet.push_back(std::move(device));
    }
    QTreeView* devices = Find<QTreeView>(server, "deviceList");
    const bool connected = WaitFor([&] { return devices->model()->rowCount() == FLEET_SIZE + 1; }) &&
                           WaitFor([&] { return !devices->model()->index(1, 3).data().toString().isEmpty(); });
    if (!connected) std::fprintf(stderr, "the fleet did not show in the device list\n");
    window.Tabs()->setCurrentIndex(PAGE_SERVER);  // a click goes to a shown list
    QCoreApplication::processEvents();
    const QRect pick = devices->visualRect(devices->model()->index(3, 0));
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, pick.center());

    CTranslatorPage& translator = *window.TranslatorPage();
    Find<CLongTextEdit>(translator, "hexBox")->InsertText(SaveDataHexText());
    window.Tabs()->setCurrentIndex(PAGE_TRANSLATOR);
    QCoreApplication::processEvents();
    CTextRowsView* listing = Find<CTextRowsView>(translator, "analysisBox");
    const int lineHeight = listing->fontMetrics().lineSpacing();
    QTest::mouseClick(listing->viewport(), Qt::LeftButton, {}, QPoint(40, 4 * lineHeight + lineHeight / 2));

    bool saved = true;
    QTabWidget* tabs = window.Tabs();
    const char* const names[] = {"1-debugger.png", "2-translator.png", "3-server.png"};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        saved = Save(window, folder.filePath(QString::fromLatin1(names[page]))) && saved;
    }

    // The smallest window the layouts are made for.
    window.resize(1024, 700);
    const char* const smallNames[] = {"4-debugger-1024x700.png", "5-translator-1024x700.png", "6-server-1024x700.png"};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        saved = Save(window, folder.filePath(QString::fromLatin1(smallNames[page]))) && saved;
    }

    // The translator's capture list with a small capture open.
    const std::string capture = WriteSmallCapture();
    tabs->setCurrentIndex(PAGE_TRANSLATOR);
    translator.OpenCapture(QString::fromStdString(capture));
    const bool read = WaitFor([&] { return !translator.IsReadingCapture(); });
    if (!read) std::fprintf(stderr, "the capture was not read\n");
    saved = Save(window, folder.filePath(QStringLiteral("7-capture-1024x700.png"))) && saved;
    std::remove(capture.c_str());
    return saved && answered && connected && read ? 0 : 1;
}
