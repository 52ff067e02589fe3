// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The main window: title, tabs, pages kept while hidden, the about box and the
// one wire-encoding choice for the whole window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTranslator>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "codec/hex_text.h"
#include "layout_check.h"
#include "page_driver.h"
#include "test_classes.h"
#include "test_peers.h"
#include "ui/log_panel.h"
#include "ui/text_rows_view.h"
#include "ui/jrvbench_dlg.h"
#include "ui/jrvbench_receiver.h"
#include "ui/long_text_edit.h"
#include "ui/qt_translations.h"
#include "ui/simulator_server_page.h"
#include "ui/translator_page.h"

namespace jrv {

class CMainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        window_ = std::make_unique<CJrvBenchReceiver>(*dialogs_);
        window_->show();
        // Waits until the window system has exposed the window, since the tests check visibility
        // and send mouse events.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Only the window goes here. The dialogs it was given by reference stay until the next init
    // replaces them, when no window is left to use them.
    void cleanup() { window_.reset(); }

    // At 1024 x 700 no control of a page overlaps another, sticks out of its
    // parent or is cut without a tooltip; the window opens within the screen.
    void EveryPageFitsA1024By700Window() {
        // The offscreen screen may be smaller than the window can be: then the window is at its least.
        const QRect room = window_->screen()->availableGeometry();
        const QSize least = window_->minimumSizeHint();
        QVERIFY(window_->width() <= std::max(room.width(), least.width()));
        QVERIFY(window_->height() <= std::max(room.height(), least.height()));
        QVERIFY2(least.width() <= 1024 && least.height() <= 700, qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        window_->resize(1024, 700);
        QVERIFY(WaitFor([&] { return window_->width() == 1024 && window_->height() == 700; }));
        for (int page = 0; page < window_->Tabs()->count(); ++page) {
            window_->Tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            const QStringList faults = LayoutFaults(*window_);
            for (const QString& fault : faults) qWarning("page %d: %s", page, qPrintable(fault));
            QVERIFY(faults.isEmpty());
        }
    }

    // Every message panel of the debugger at 1024 x 700: nothing overlaps or is
    // cut, and the logs, not the panel, get the room. Each log shows at least 15
    // lines (about 10 before, with the smallest panel), and at least 11 beside a
    // panel with a data text box of its own (it has its three lines).
    void EveryDebuggerPanelLeavesTheLogsTheRoomAt1024By700() {
        constexpr int LEAST_LOG_LINES = 15;
        constexpr int LEAST_LOG_LINES_BESIDE_DATA_TEXT = 11;
        window_->resize(1024, 700);
        QVERIFY(WaitFor([&] { return window_->width() == 1024 && window_->height() == 700; }));
        CJrvBenchDlg& debugger = *window_->DebuggerPage();
        auto* types = Find<QComboBox>(debugger, "typeList");
        auto* subtypes = Find<QComboBox>(debugger, "subtypeList");
        for (int type = 0; type < types->count(); ++type) {
            types->setCurrentIndex(type);
            emit types->activated(type);
            for (int subtype = 0; subtype < std::max(1, subtypes->count()); ++subtype) {
                if (subtypes->count() > 0) {
                    subtypes->setCurrentIndex(subtype);
                    emit subtypes->activated(subtype);
                }
                SettleLayouts(*window_);
                const QString choice = types->currentText() + QLatin1Char('/') + subtypes->currentText();
                const QStringList faults = LayoutFaults(*window_);
                for (const QString& fault : faults) qWarning("%s: %s", qPrintable(choice), qPrintable(fault));
                QVERIFY(faults.isEmpty());
                const int least = Find<QWidget>(debugger, "dataText")->isVisible() ? LEAST_LOG_LINES_BESIDE_DATA_TEXT
                                                                                   : LEAST_LOG_LINES;
                for (const char* name : {"sentLog", "receivedLog"}) {
                    const auto* log = Find<CTextRowsView>(debugger, name);
                    const int lines = log->viewport()->height() / log->fontMetrics().lineSpacing();
                    QVERIFY2(lines >= least, qPrintable(QStringLiteral("%1, %2: %3 lines").arg(choice).arg(name).arg(lines)));
                }
            }
        }
    }

    // Qt's own dialogs and buttons speak the window's language.
    void QtsOwnTextsAreChinese() {
        QCoreApplication& app = *QCoreApplication::instance();
        QVERIFY(InstallQtTranslations(app));
        QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
        const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        const auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        const auto* fileName = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        for (QTranslator* translator : app.findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QCOMPARE(cancel, QStringLiteral("取消"));
        QVERIFY(lookIn != nullptr && fileName != nullptr);
        QVERIFY2(!lookIn->text().contains(QLatin1String("Look in")), qPrintable(lookIn->text()));
        QVERIFY2(!fileName->text().contains(QLatin1String("File name")), qPrintable(fileName->text()));
    }

    void StartsOnTheDebuggerTab() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("JrvBench v2.0.0"));
        QTabWidget* tabs = window_->Tabs();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("调试器"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("翻译器"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("模拟服务器"));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(window_->DebuggerPage()->isVisible());
        QVERIFY(!window_->TranslatorPage()->isVisible());
        QVERIFY(!window_->ServerPage()->isVisible());
    }

    void PagesKeepTheirStateWhileHidden() {
        CJrvBenchDlg& debugger = *window_->DebuggerPage();
        QLineEdit* host = Find<QLineEdit>(debugger, "hostBox");
        host->setText(QStringLiteral("cloud.test"));
        // C0 00 is a whole two-byte packet, so the send button can be expected enabled after the
        // round trip through the other tab.
        QTest::keyClicks(Find<CLongTextEdit>(debugger, "hexBox"), "C0 00");
        window_->Tabs()->setCurrentIndex(PAGE_SERVER);
        QVERIFY(window_->ServerPage()->isVisible());
        QVERIFY(!debugger.isVisible());
        window_->Tabs()->setCurrentIndex(PAGE_DEBUGGER);
        QVERIFY(debugger.isVisible());
        QCOMPARE(host->text(), QStringLiteral("cloud.test"));
        QCOMPARE(Find<CLongTextEdit>(debugger, "hexBox")->Text(), std::string("C0 00"));
        QVERIFY(Find<QPushButton>(debugger, "sendButton")->isEnabled());
    }

    void AboutBoxOpensAndCloses() {
        QAction* about = window_->AboutAction();
        QCOMPARE(about->text(), QStringLiteral("关于 JrvBench(&A)..."));
        QCOMPARE(about->shortcut(), QKeySequence(QKeySequence::HelpContents));
        QString title;
        QStringList lines;
        // Must be queued before the trigger below, which blocks: the timer fires inside the modal
        // box's own event loop, reads the box and closes it. The captured locals are still alive
        // then, because trigger has not returned.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty()) lines << label->text();
            QTest::mouseClick(Find<QPushButton>(*box, "okButton"), Qt::LeftButton);
        });
        about->trigger();  // returns when the modal box has closed
        QCOMPARE(title, QStringLiteral("关于 JrvBench"));
        QVERIFY(lines.contains(QStringLiteral("JrvBench，2.0.0 版")));
        // Counts only labels with text, as the loop above skips the empty ones.
        QCOMPARE(lines.size(), 2);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A packet of the server log, double-clicked, opens in the translator.
    void APacketOfALogOpensInTheTranslator() {
        window_->Tabs()->setCurrentIndex(PAGE_SERVER);
        CSimulatorServerPage& server = *window_->ServerPage();
        Find<QLineEdit>(server, "portField")->setText(QStringLiteral("0"));
        QTest::mouseClick(Find<QPushButton>(server, "startButton"), Qt::LeftButton);
        TestDevice device(server.ListeningPort());
        device.Send(Bytes{0xC0, 0x00});  // a ping before any connect: logged with its listing, then closed
        QVERIFY(WaitFor([&] { return server.LogPanel().EntryCount() >= 1; }));
        CTextRowsView* log = Find<CTextRowsView>(server, "logBox");
        const int height = log->fontMetrics().lineSpacing();
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, QPoint(30, height / 2));
        QCOMPARE(window_->Tabs()->currentIndex(), int{PAGE_TRANSLATOR});
        QCOMPARE(Find<CLongTextEdit>(*window_->TranslatorPage(), "hexBox")->Text(), std::string("0XC0 0X00"));
        QVERIFY(window_->TranslatorPage()->AnalysisText().find("Ping消息") != std::string::npos);
    }

    // A packet with a fault shows only the listing up to its fault; it opens whole.
    void AFaultyPacketOfALogOpensWholeInTheTranslator() {
        window_->Tabs()->setCurrentIndex(PAGE_SERVER);
        CSimulatorServerPage& server = *window_->ServerPage();
        Find<QLineEdit>(server, "portField")->setText(QStringLiteral("0"));
        QTest::mouseClick(Find<QPushButton>(server, "startButton"), Qt::LeftButton);
        Bytes faulty = ConnectPacket("dev-f");
        faulty[4] = 'K';  // the protocol's name: the listing stops after byte 6
        TestDevice device(server.ListeningPort());
        device.Send(faulty);
        QVERIFY(WaitFor([&] { return server.LogPanel().EntryCount() >= 1; }));
        CTextRowsView* log = Find<CTextRowsView>(server, "logBox");
        const int height = log->fontMetrics().lineSpacing();
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, QPoint(30, height / 2));
        QCOMPARE(window_->Tabs()->currentIndex(), int{PAGE_TRANSLATOR});
        const std::string hex = BytesToHexText(faulty);
        QCOMPARE(Find<CLongTextEdit>(*window_->TranslatorPage(), "hexBox")->Text(), hex.substr(0, hex.size() - 1));
        QVERIFY(window_->TranslatorPage()->AnalysisText().find("协议描述必须为JRV") != std::string::npos);
    }

    void OneEncodingChoiceForEveryPage() {
        // A push data whose device ID is the GBK bytes of "温".
        const char* packet = "30 04 00 02 CE C2";
        CTranslatorPage& translator = *window_->TranslatorPage();
        window_->Tabs()->setCurrentIndex(PAGE_TRANSLATOR);
        // The length byte 04 covers the two-byte ID length 00 02 and the two ID bytes CE C2.
        QTest::keyClicks(Find<CLongTextEdit>(translator, "hexBox"), packet);
        QVERIFY(translator.AnalysisText().find("温") != std::string::npos);

        QComboBox* choice = Find<QComboBox>(*window_, "encodingList");
        QCOMPARE(choice->currentText(), QStringLiteral("GBK（GB18030）"));
        choice->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so the test emits it itself.
        emit choice->activated(1);
        QCOMPARE(window_->Encoding(), WireEncoding::UTF8);
        // The translator follows at once; the bytes are no UTF-8 text.
        QVERIFY(translator.AnalysisText().find("温") == std::string::npos);
        // CE opens a two-byte UTF-8 sequence, but C2 is no continuation byte (80 to BF), so
        // replacement characters appear instead.
        QVERIFY(translator.AnalysisText().find("\uFFFD") != std::string::npos);

        // The debugger encodes typed text in the same choice: "温" in UTF-8 is E6 B8 A9.
        CJrvBenchDlg& debugger = *window_->DebuggerPage();
        Find<QLineEdit>(debugger, "deviceId")->setText(QStringLiteral("温"));
        QTest::mouseClick(Find<QPushButton>(debugger, "encodeButton"), Qt::LeftButton);
        QVERIFY(Find<CLongTextEdit>(debugger, "hexBox")->Text().find("0XE6 0XB8 0XA9 ") != std::string::npos);
    }

private:
    // Declared before the window so that it is destroyed after it.
    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CJrvBenchReceiver> window_;
};

JRV_REGISTER_TEST(CMainWindowTest);

}  // namespace jrv

#include "main_window_test.moc"
