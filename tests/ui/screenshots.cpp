// Takes a picture of each of the three pages of the workbench window, filled
// with a short real session: the debugger sends a connect request to the
// simulated server of the same window, the translator lists a save data packet.
// Usage: jrvbench_screenshots FOLDER (run under a display, e.g. Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "page_driver.h"
#include "ui/app_icon.h"
#include "ui/jrvbench_dlg.h"
#include "ui/jrvbench_receiver.h"
#include "ui/long_text_edit.h"
#include "ui/simulator_server_page.h"
#include "ui/translator_page.h"

using namespace jrv;

namespace {

const char SAVE_DATA_HEX[] =
    "0X80 0X37 0X40 0X01 0X02 0X01 0X00 0X31 0X7B 0X22 0X64 0X61 0X74 0X61 0X73 0X74 0X72 0X65 0X61 0X6D "
    "0X73 0X22 0X3A 0X5B 0X7B 0X22 0X69 0X64 0X22 0X3A 0X22 0X74 0X65 0X6D 0X70 0X22 0X2C 0X22 0X64 0X61 "
    "0X74 0X61 0X70 0X6F 0X69 0X6E 0X74 0X73 0X22 0X3A 0X5B 0X7B 0X22 0X76 0X61 0X6C 0X75 0X65 0X22 0X3A "
    "0X33 0X36 0X2E 0X35 0X7D 0X5D 0X7D 0X5D 0X7D ";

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    CRecordingDialogs dialogs;
    CJrvBenchReceiver window(dialogs);
    window.show();
    QTest::qWaitForWindowExposed(&window);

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
    const bool answered = WaitFor([&] { return debugger.ReceivedLog().EntryCount() == 1; });
    if (!answered) std::fprintf(stderr, "no answer from the simulated server\n");

    CTranslatorPage& translator = *window.TranslatorPage();
    Find<CLongTextEdit>(translator, "hexBox")->InsertText(SAVE_DATA_HEX);

    bool saved = true;
    QTabWidget* tabs = window.Tabs();
    const char* const names[] = {"1-debugger.png", "2-translator.png", "3-server.png"};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        saved = Save(window, folder.filePath(QString::fromLatin1(names[page]))) && saved;
    }
    return saved && answered ? 0 : 1;
}
