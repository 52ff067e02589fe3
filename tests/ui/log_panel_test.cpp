// The log panel as the pages show their logs: filter, pause, auto-scroll, the
// bound and its line, saving, recording, find, and a double click on a packet.
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "page_driver.h"
#include "test_classes.h"
#include "ui/log_panel.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

std::string Entry(const std::string& device, const std::string& what, int n) {
    return "[10:00:0" + std::to_string(n % 10) + "]从设备" + device + " [127.0.0.1:4000" + std::to_string(n % 10) +
           "] -- " + what + "\r\n第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n\r\n";
}

std::string ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

class CLogPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        panel_ = std::make_unique<CLogPanel>(*dialogs_, QStringLiteral("log"));
        panel_->resize(700, 300);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    }
    void cleanup() { panel_.reset(); }

    // Every word of the filter must be in an entry: a device ID and a message type together.
    void FilterShowsTheEntriesThatMatch() {
        panel_->AddEntries({Entry("dev-a", "心跳请求", 1), Entry("dev-b", "心跳请求", 2), Entry("dev-a", "连接请求", 3)});
        QTest::keyClicks(Widget<QLineEdit>("Filter"), "dev-a");
        QCOMPARE(View()->AllText(), Entry("dev-a", "连接请求", 3) + Entry("dev-a", "心跳请求", 1));
        Widget<QLineEdit>("Filter")->insert(QStringLiteral(" 心跳"));
        QCOMPARE(View()->AllText(), Entry("dev-a", "心跳请求", 1));
        panel_->AddEntry(Entry("dev-a", "心跳请求", 4));  // what comes is filtered too
        panel_->AddEntry(Entry("dev-b", "心跳请求", 5));
        QCOMPARE(View()->AllText(), Entry("dev-a", "心跳请求", 4) + Entry("dev-a", "心跳请求", 1));
        Widget<QLineEdit>("Filter")->clear();
        QCOMPARE(View()->AllText(), panel_->Text());
        QCOMPARE(panel_->EntryCount(), size_t{5});
    }

    // A pause holds what comes until it ends; auto-scroll keeps the newest in sight, or the rows looked at stay.
    void PauseAndAutoScroll() {
        for (int n = 0; n < 40; ++n) panel_->AddEntry(Entry("dev-a", "心跳请求", n));
        Tick("Pause");
        QVERIFY(panel_->IsPaused());
        const std::string before = View()->AllText();
        panel_->AddEntry(Entry("dev-new", "心跳请求", 0));
        QCOMPARE(View()->AllText(), before);
        Tick("Pause");
        QCOMPARE(View()->AllText(), Entry("dev-new", "心跳请求", 0) + before);

        QScrollBar* bar = View()->verticalScrollBar();
        bar->setValue(20);
        panel_->AddEntry(Entry("dev-a", "心跳请求", 41));
        QCOMPARE(bar->value(), 0);  // auto-scroll: back to the newest
        Tick("AutoScroll");
        const std::string_view top = View()->Source()->RowBytes(0);
        panel_->AddEntry(Entry("dev-a", "心跳请求", 42));
        QCOMPARE(View()->Source()->RowBytes(bar->value()), top);  // the rows looked at stay
    }

    // At most the bound is kept, newest first, and a line says how many went.
    void TheBoundDropsTheOldest() {
        QCOMPARE(panel_->Bound(), DEFAULT_LOG_BOUND);
        QSpinBox* bound = Widget<QSpinBox>("Bound");
        bound->setFocus();
        bound->selectAll();
        QTest::keyClicks(bound, "150");
        QTest::keyClick(bound, Qt::Key_Return);
        QCOMPARE(panel_->Bound(), size_t{150});
        QVERIFY(!Widget<QLabel>("Dropped")->isVisible());
        std::vector<std::string> entries;
        for (int n = 0; n < 200; ++n) entries.push_back(Entry("dev-" + std::to_string(n), "心跳请求", n));
        panel_->AddEntries(std::vector<std::string>(entries));
        QCOMPARE(panel_->EntryCount(), size_t{150});
        QCOMPARE(panel_->DroppedCount(), uint64_t{50});
        QCOMPARE(panel_->Entry(0), entries.back());
        QCOMPARE(panel_->Entry(149), entries[50]);
        QCOMPARE(View()->AllText(), panel_->Text());
        QVERIFY(Widget<QLabel>("Dropped")->isVisible());
        QVERIFY(Widget<QLabel>("Dropped")->text().contains(QStringLiteral("50 条")));
        panel_->Clear();
        QVERIFY(!Widget<QLabel>("Dropped")->isVisible());
    }

    // 保存日志… writes the text as shown or JSON Lines; 记录到文件… every entry as it comes, whatever the bound.
    void SavesAndRecords() {
        QTemporaryDir folder;
        panel_->SetBound(100);
        dialogs_->savedFile = folder.filePath(QStringLiteral("all.log"));
        QTest::mouseClick(Widget<QPushButton>("Record"), Qt::LeftButton);
        QVERIFY(panel_->IsRecording());
        std::string recorded;
        for (int n = 0; n < 130; ++n) {
            const std::string entry = Entry("dev-a", "心跳请求", n);
            recorded += entry;
            panel_->AddEntry(entry);
            if (n == 60) panel_->SetPaused(true);
        }
        panel_->SetPaused(false);
        QTest::mouseClick(Widget<QPushButton>("Record"), Qt::LeftButton);
        QVERIFY(!panel_->IsRecording());
        panel_->AddEntry(Entry("dev-late", "心跳请求", 0));
        QCOMPARE(ReadAll(dialogs_->savedFile), recorded);

        Widget<QLineEdit>("Filter")->setText(QStringLiteral("dev-late"));
        dialogs_->savedFile = folder.filePath(QStringLiteral("shown.txt"));
        QTest::mouseClick(Widget<QPushButton>("Save"), Qt::LeftButton);
        QCOMPARE(ReadAll(dialogs_->savedFile), Entry("dev-late", "心跳请求", 0));
        dialogs_->savedFile = folder.filePath(QStringLiteral("shown.jsonl"));
        QTest::mouseClick(Widget<QPushButton>("Save"), Qt::LeftButton);
        const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dialogs_->savedFile))).object();
        QCOMPARE(line.value(QStringLiteral("time")).toString(), QStringLiteral("10:00:00"));
        QVERIFY(line.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("从设备dev-late [")));
        QVERIFY(!line.value(QStringLiteral("text")).toString().endsWith(QLatin1Char('\n')));
        QCOMPARE(line.value(QStringLiteral("hex")).toString(), QStringLiteral("0XC0 0X00 "));
    }

    // Ctrl+F and F3 find in the log; a double click on an entry opens its packet.
    void FindsAndOpensPackets() {
        panel_->AddEntries({Entry("dev-a", "心跳请求", 1), Entry("dev-b", "心跳请求", 2)});
        QTest::keyClick(View(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit* find = Widget<QLineEdit>("Find");
        QVERIFY(find->hasFocus());
        QTest::keyClicks(find, "DEV-");  // letters match either case
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(View()->SelectedText(), std::string("dev-"));
        const int64_t first = View()->CaretOffset();
        QTest::keyClick(find, Qt::Key_F3);
        QVERIFY(View()->CaretOffset() > first);
        QTest::keyClick(find, Qt::Key_F3);  // past the last: from the top again
        QCOMPARE(View()->CaretOffset(), first);

        QSignalSpy opened(panel_.get(), &CLogPanel::PacketOpened);
        const int height = View()->fontMetrics().lineSpacing();
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, QPoint(30, 2 * height + height / 2));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("0XC0 0X00"));
    }

private:
    template <typename T>
    T* Widget(const char* suffix) const {
        return panel_->findChild<T*>(QStringLiteral("log") + QString::fromLatin1(suffix));
    }
    CTextRowsView* View() const { return panel_->View(); }
    // A click on the box's indicator.
    void Tick(const char* suffix) const {
        QCheckBox* box = Widget<QCheckBox>(suffix);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CLogPanel> panel_;
};

JRV_REGISTER_TEST(CLogPanelTest);

}  // namespace jrv

#include "log_panel_test.moc"
