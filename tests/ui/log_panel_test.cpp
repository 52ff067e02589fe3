// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The log panel as the pages show their logs: filters, pause, auto-scroll, the
// bound and its line, saving, recording, find, and a double click on a packet.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "capture_builder.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "json_lines.h"
#include "page_driver.h"
#include "payload/text_payloads.h"
#include "server/server_texts.h"
#include "test_classes.h"
#include "ui/entry_listing.h"
#include "ui/log_json.h"
#include "ui/log_panel.h"
#include "ui/qt_text.h"
#include "ui/server_log_entry.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

std::string Entry(const std::string& device, const std::string& what, int n) {
    return "[10:00:0" + std::to_string(n % 10) + "]从设备" + device + " [127.0.0.1:4000" + std::to_string(n % 10) +
           "] -- " + what + "\r\n第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n\r\n";
}

// An entry as the server page makes it, its ID and type given.
LogEntry Tagged(const std::string& device, int type, int n) {
    LogEntry entry{.text = Entry(device, type == MSG_PING ? "心跳请求" : "连接请求", n), .deviceId = device};
    entry.messageType = type;
    return entry;
}

// A fleet's entry with its own packet: IDs that hold one another or differ only in case, three types, two texts.
LogEntry FleetEntry(int n) {
    static const char* const DEVICES[] = {"dev-1", "dev-12", "dev-123", "Dev-12", "dev-2"};
    static const int TYPES[] = {MSG_PING, MSG_CONNECT, MSG_PUSH_DATA};
    const std::string device = DEVICES[n % 5];
    LogEntry entry{.text = Entry(device, n % 7 < 4 ? "心跳请求" : "连接请求", n), .deviceId = device};
    entry.messageType = TYPES[n % 3];
    entry.packet = {static_cast<uint8_t>(entry.messageType), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    return entry;
}

std::vector<LogEntry> FleetEntries(int from, int count) {
    std::vector<LogEntry> entries;
    for (int n = from; n < from + count; ++n) entries.push_back(FleetEntry(n));
    return entries;
}

// "yyyy-mm-ddT<time>+hh:mm" (or -hh:mm).
bool IsIsoTime(const QString& text, const QString& time) {
    return QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT") + QRegularExpression::escape(time) +
                              QStringLiteral("[+-]\\d\\d:\\d\\d$"))
        .match(text)
        .hasMatch();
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

    // A record file that takes nothing (a full disk): the entries it lost are
    // counted in a line that stays after the recording stops.
    void EntriesTheRecordFileDidNotTakeAreTold() {
        QVERIFY(panel_->RecordTo(QStringLiteral("/dev/full")));
        QVERIFY(!Widget<QLabel>("Unrecorded")->isVisible());
        panel_->AddEntries(std::vector<std::string>{Entry("dev-a", "心跳请求", 1), Entry("dev-b", "心跳请求", 2)});
        panel_->AddEntry(Entry("dev-c", "心跳请求", 3));
        QCOMPARE(panel_->UnrecordedCount(), uint64_t{3});
        QCOMPARE(panel_->EntryCount(), size_t{3});  // shown all the same
        panel_->StopRecording();
        QVERIFY(Widget<QLabel>("Unrecorded")->isVisible());
        QVERIFY(Widget<QLabel>("Unrecorded")->text().contains(QStringLiteral("3 条记录未能写入记录文件 /dev/full")));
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
        // An entry without a packet: its time and its text without the line ends.
        dialogs_->savedFile = folder.filePath(QStringLiteral("shown.jsonl"));
        QTest::mouseClick(Widget<QPushButton>("Save"), Qt::LeftButton);
        const std::vector<QJsonObject> lines = ReadJsonLinesFile(dialogs_->savedFile);
        QCOMPARE(lines.size(), size_t{1});
        QCOMPARE(MemberNames(lines[0]), (QStringList{QStringLiteral("text"), QStringLiteral("time")}));
        // The stamp's time of day, with the date, milliseconds and offset.
        QVERIFY(IsIsoTime(lines[0].value(QStringLiteral("time")).toString(), QStringLiteral("10:00:00.000")));
        QVERIFY(lines[0].value(QStringLiteral("text")).toString().startsWith(QStringLiteral("从设备dev-late [")));
        QVERIFY(!lines[0].value(QStringLiteral("text")).toString().endsWith(QLatin1Char('\n')));
    }

    // The three filters together: device ID, message type and text must all match, for what is kept and what comes.
    void FiltersByDeviceTypeAndText() {
        panel_->AddEntries(std::vector<LogEntry>{Tagged("dev-a", MSG_CONNECT, 1), Tagged("dev-a", MSG_PING, 2),
                                                 Tagged("dev-b", MSG_PING, 3), Tagged("dev-ab", MSG_PING, 4)});
        panel_->AddEntry(std::string("[10:00:05] 拒绝连接 [127.0.0.1:1] -- 已达到设备数上限\r\n\r\n"));
        QTest::keyClicks(Widget<QLineEdit>("DeviceFilter"), "dev-a");
        QCOMPARE(View()->AllText(), Tagged("dev-ab", MSG_PING, 4).text + Tagged("dev-a", MSG_PING, 2).text +
                                        Tagged("dev-a", MSG_CONNECT, 1).text);
        QComboBox* types = Widget<QComboBox>("TypeFilter");
        QCOMPARE(types->itemText(0), QStringLiteral("全部消息类型"));
        types->setCurrentIndex(types->findText(QStringLiteral("Ping消息")));
        QCOMPARE(View()->AllText(), Tagged("dev-ab", MSG_PING, 4).text + Tagged("dev-a", MSG_PING, 2).text);
        QTest::keyClicks(Widget<QLineEdit>("Filter"), "40002");  // every word of the text, too
        Widget<QLineEdit>("Filter")->insert(QStringLiteral(" 心跳"));  // typed through the input method
        QCOMPARE(View()->AllText(), Tagged("dev-a", MSG_PING, 2).text);
        panel_->AddEntries(std::vector<LogEntry>{Tagged("dev-a", MSG_PING, 12), Tagged("dev-a", MSG_CONNECT, 22),
                                                 Tagged("dev-b", MSG_PING, 32)});
        QCOMPARE(View()->AllText(), Tagged("dev-a", MSG_PING, 12).text + Tagged("dev-a", MSG_PING, 2).text);
        // Cleared one by one, each filter lets its share back in.
        Widget<QLineEdit>("Filter")->clear();
        types->setCurrentIndex(0);
        QCOMPARE(View()->AllText(), Tagged("dev-a", MSG_CONNECT, 22).text + Tagged("dev-a", MSG_PING, 12).text +
                                        Tagged("dev-ab", MSG_PING, 4).text + Tagged("dev-a", MSG_PING, 2).text +
                                        Tagged("dev-a", MSG_CONNECT, 1).text);
        Widget<QLineEdit>("DeviceFilter")->clear();
        QCOMPARE(View()->AllText(), panel_->Text());
        QCOMPARE(panel_->EntryCount(), size_t{8});
    }

    // After the view wraps at other columns, a filter's rows are those of its entries wrapped there.
    void AFilterAfterAResizeWrapsAsTheView() {
        const std::string longLine(300, 'x');
        for (int n = 0; n < 6; ++n) panel_->AddEntry(Tagged(n % 2 ? "dev-a" : "dev-b", MSG_PING, n));
        panel_->AddEntry(LogEntry{.text = "[10:00:09] " + longLine + "\r\n\r\n", .deviceId = "dev-a"});
        const int wide = View()->WrapColumns();
        panel_->resize(350, 300);
        QVERIFY(WaitFor([&] { return View()->WrapColumns() < wide; }));
        panel_->AddEntry(LogEntry{.text = "[10:00:10] " + longLine + "\r\n\r\n", .deviceId = "dev-a"});
        QTest::keyClicks(Widget<QLineEdit>("DeviceFilter"), "dev-a");
        std::vector<std::string> shown;
        for (size_t k = panel_->EntryCount(); k-- > 0;) {
            if (panel_->EntryAt(k).deviceId == "dev-a") shown.push_back(panel_->Entry(k));
        }
        CEntryRows expected([&](size_t k) { return std::string_view(shown[k]); });
        expected.Rewrap(View()->WrapColumns());
        expected.TakeNewEntries(shown.size());
        const CRowSource* rows = View()->Source();
        QCOMPARE(rows->RowCount(), expected.RowCount());
        for (int row = 0; row < rows->RowCount(); ++row) QCOMPARE(rows->RowBytes(row), expected.RowBytes(row));
    }

    // What shows is always every kept entry that passes the three filters, however
    // the filters got there: characters typed at the end (only what showed is looked
    // at again), an edit in the middle, Backspace, words added and taken away, letter
    // case as typed, entries coming while filtered or paused, the bound dropping the
    // oldest, and a log long enough to be scanned on several threads.
    void ShowsWhatPassesHoweverTheFilterChanged() {
        QLineEdit* text = Widget<QLineEdit>("Filter");
        QLineEdit* device = Widget<QLineEdit>("DeviceFilter");
        QComboBox* types = Widget<QComboBox>("TypeFilter");
        int next = 0;
        auto add = [&](int count) {
            panel_->AddEntries(FleetEntries(next, count));
            next += count;
        };
        // Each key, then what shows.
        auto type = [&](QWidget* box, const QString& keys) {
            for (const QChar key : keys) {
                if (key.unicode() < 0x80)
                    QTest::keyClicks(box, QString(key));
                else
                    qobject_cast<QLineEdit*>(box)->insert(QString(key));  // as an input method gives it
                if (!ShowsWhatPasses()) return false;
            }
            return true;
        };
        auto press = [&](QWidget* box, Qt::Key key) {
            QTest::keyClick(box, key);
            return ShowsWhatPasses();
        };
        panel_->SetBound(600);
        add(500);
        panel_->AddEntry(LogEntry{.text = "[10:00:09] " + std::string(20000, 'x') + " dev-12 long\r\n\r\n"});
        QVERIFY(type(text, QStringLiteral("dev-12")));
        QVERIFY(View()->AllText().find(" long") != std::string::npos);  // a long entry is searched whole
        QVERIFY(press(text, Qt::Key_Home));
        for (int i = 0; i < 4; ++i) QTest::keyClick(text, Qt::Key_Right);
        QVERIFY(type(text, QStringLiteral("x")));  // "dev-x12": an edit in the middle shows none
        QCOMPARE(View()->AllText(), std::string());
        QVERIFY(press(text, Qt::Key_Backspace));
        QVERIFY(press(text, Qt::Key_End));
        QVERIFY(press(text, Qt::Key_Backspace));  // "dev-1": wider again
        QVERIFY(type(text, QStringLiteral(" 心跳")));
        text->selectAll();
        QVERIFY(type(text, QStringLiteral("Dev-12")));  // letter case as typed
        QVERIFY(!View()->AllText().empty());
        QVERIFY(View()->AllText().find("dev-12 ") == std::string::npos);
        add(300);  // while filtered; the bound drops the oldest 200 and more
        QVERIFY(ShowsWhatPasses());
        QCOMPARE(panel_->EntryCount(), size_t{600});
        text->clear();
        QVERIFY(ShowsWhatPasses());
        QVERIFY(type(device, QStringLiteral("dev-12")));
        QVERIFY(press(types, Qt::Key_Down));  // the first type, then the next
        QVERIFY(press(types, Qt::Key_Down));
        QVERIFY(press(device, Qt::Key_Backspace));
        for (int n = 0; n < 40; ++n) {  // one by one, keystrokes between them
            add(1);
            if (n == 10) QVERIFY(type(text, QStringLiteral("心")));
            if (n == 20) QVERIFY(type(text, QStringLiteral("跳")));
            if (n == 30) QVERIFY(press(text, Qt::Key_Backspace));
        }
        QVERIFY(ShowsWhatPasses());
        panel_->SetPaused(true);
        add(30);
        text->clear();
        QVERIFY(type(device, QStringLiteral("23")));  // "dev-123"
        panel_->SetPaused(false);  // what was held is filtered as it is now
        QVERIFY(ShowsWhatPasses());
        QVERIFY(press(types, Qt::Key_Home));

        // A double click opens the packet of the entry shown there.
        const CRowSource* rows = View()->Source();
        QVERIFY(rows->RowCount() > 0);
        QSignalSpy opened(panel_.get(), &CLogPanel::PacketOpened);
        const int height = View()->fontMetrics().lineSpacing();
        const int64_t second = static_cast<int64_t>(View()->AllText().find("[10:00:0", 1));
        const int row = rows->RowAt(second);
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, QPoint(30, row * height + height / 2));
        QCOMPARE(opened.count(), 1);
        std::vector<const LogEntry*> shown;
        for (size_t k = 0; k < panel_->EntryCount(); ++k) {
            if (panel_->EntryAt(k).deviceId.find("dev-123") != std::string::npos) shown.push_back(&panel_->EntryAt(k));
        }
        QVERIFY(shown.size() > 1);
        QCOMPARE(opened.first().first().toString(), FromUtf8(BytesToHexText(shown[1]->packet)).trimmed());

        // Long enough to be scanned on several threads, narrowed and widened.
        device->clear();
        panel_->SetBound(30000);
        add(30000);
        QVERIFY(ShowsWhatPasses());
        QVERIFY(type(text, QStringLiteral("dev-12")));
        QVERIFY(press(text, Qt::Key_Backspace));
        QVERIFY(type(device, QStringLiteral("-12")));
        text->clear();
        add(5000);
        QVERIFY(ShowsWhatPasses());
        device->clear();
        QCOMPARE(View()->AllText(), panel_->Text());

        // A resize wraps every kept entry again, a log this long in parts on several threads.
        const int wide = View()->WrapColumns();
        panel_->resize(350, 300);
        QVERIFY(WaitFor([&] { return View()->WrapColumns() < wide; }));
        const size_t count = panel_->EntryCount();
        CEntryRows expected([&](size_t k) { return std::string_view(panel_->Entry(count - 1 - k)); });
        expected.Rewrap(View()->WrapColumns());
        expected.TakeNewEntries(count);  // one entry after the other
        QCOMPARE(rows->RowCount(), expected.RowCount());
        for (int row = 0; row < rows->RowCount(); ++row) {
            if (rows->RowBytes(row) != expected.RowBytes(row) || rows->RowStart(row) != expected.RowStart(row))
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(row)));
        }
    }

    // A saved packet has the members `jrvbench read --json` gives the same packet, with the same values.
    void SavedPacketsHaveTheMembersOfRead() {
        const test::Bytes answer = {0x20, 0x02, 0x00, 0x00};
        std::vector<test::Frame> frames;
        test::Conversation talk(frames, "10.0.0.1", 40000, "10.0.0.2");
        talk.Handshake();
        talk.Send(false, answer);
        test::NumberTimes(frames);
        const std::string capture = test::TempPath("log_panel_answer.pcap");
        test::WriteCapture(capture, test::Link::RAW, frames);
        const std::vector<QJsonObject> read = ReadCaptureJson(QString::fromStdString(capture), {});
        std::remove(capture.c_str());
        QCOMPARE(read.size(), size_t{1});

        LogEntry entry{.text = "[10:00:00.0001] 0X20 0X02 0X00 0X00 \r\n\r\n", .deviceId = "dev-9", .packet = answer};
        entry.messageType = answer[0];
        entry.direction = CaptureDirection::FROM_CLOUD;
        entry.source = "10.0.0.2:876";
        entry.destination = "10.0.0.1:40000";
        panel_->AddEntry(std::move(entry));
        QTemporaryDir folder;
        dialogs_->savedFile = folder.filePath(QStringLiteral("packets.jsonl"));
        QTest::mouseClick(Widget<QPushButton>("Save"), Qt::LeftButton);
        const std::vector<QJsonObject> saved = ReadJsonLinesFile(dialogs_->savedFile);
        QCOMPARE(saved.size(), size_t{1});
        QJsonObject expected = read[0];
        expected.remove(QStringLiteral("number"));  // a capture's own
        expected.remove(QStringLiteral("stream"));
        // The log's own stamp, the device it names; a line without " -- " gives no verdict.
        QVERIFY(IsIsoTime(saved[0].value(QStringLiteral("time")).toString(), QStringLiteral("10:00:00.001")));
        expected[QStringLiteral("time")] = saved[0].value(QStringLiteral("time"));
        expected[QStringLiteral("deviceId")] = QStringLiteral("dev-9");
        QCOMPARE(saved[0], expected);

        // A server line's verdict is what it says after " -- ".
        panel_->Clear();
        LogEntry ping = ServerLogEntryOf(FromUtf8(RECEIVED_FROM_DEVICE).toStdString() +
                                         "a [1.2.3.4:5] -- b [127.0.0.1:5000] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n");
        ping.text = "[10:00:01]" + ping.text;
        panel_->AddEntry(std::move(ping));
        QTest::mouseClick(Widget<QPushButton>("Save"), Qt::LeftButton);
        const QJsonObject line = ReadJsonLinesFile(dialogs_->savedFile).at(0);
        QCOMPARE(line.value(QStringLiteral("deviceId")).toString(), QStringLiteral("a [1.2.3.4:5] -- b"));
        QCOMPARE(line.value(QStringLiteral("verdict")).toString(), QStringLiteral("成功接收PING数据"));
    }

    // A saved time is the stamp's on the date of the entry's moment: one
    // stamped just before midnight and taken just after is of the day before.
    void SavedTimesCarryTheDate() {
        std::tm parts{};
        parts.tm_year = 127, parts.tm_mon = 0, parts.tm_mday = 4, parts.tm_hour = 0, parts.tm_min = 0,
        parts.tm_sec = 2, parts.tm_isdst = -1;
        const auto when = std::chrono::system_clock::from_time_t(std::mktime(&parts)) + std::chrono::milliseconds(250);
        const QString offset = QStringLiteral("[+-]\\d\\d:\\d\\d$");
        const struct {
            const char* stamp;
            const char* time;
        } cases[] = {{"00:00:02", "2027-01-04T00:00:02.250"},  // its own second: the moment's milliseconds
                     {"00:00:01", "2027-01-04T00:00:01.000"},  // another: none made up
                     {"00:00:01.0999", "2027-01-04T00:00:01.999"},
                     {"23:59:59.0998", "2027-01-03T23:59:59.998"},
                     {"", "2027-01-04T00:00:02.250"}};
        for (const auto& c : cases) {
            const QString iso = FromUtf8(IsoEntryTime(when, c.stamp));
            QVERIFY2(iso.startsWith(QLatin1String(c.time)) && QRegularExpression(offset).match(iso).hasMatch(),
                     qPrintable(iso));
        }
    }

    // A narrow log folds its switches and file buttons into 更多, whose menu works them.
    void ANarrowLogFoldsItsButtonsIntoAMenu() {
        QToolButton* more = Widget<QToolButton>("More");
        QVERIFY(!more->isVisibleTo(panel_.get()));
        panel_->resize(260, 300);
        QVERIFY(WaitFor([&] { return more->isVisibleTo(panel_.get()); }));
        QVERIFY(!Widget<QCheckBox>("Pause")->isVisibleTo(panel_.get()));
        QMenu* menu = more->menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 4);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("暂停"));
        menu->actions()[0]->trigger();
        QVERIFY(panel_->IsPaused());
        panel_->resize(700, 300);
        QVERIFY(WaitFor([&] { return Widget<QCheckBox>("Pause")->isVisibleTo(panel_.get()) && Widget<QCheckBox>("Pause")->isChecked(); }));
    }

    // The text filter reads a packet's listing too: a word inside a save shown as hex text.
    void TheTextFilterReadsThePacketsListing() {
        const PacketPtr packet = PacketSaveDelimited(std::nullopt, "1", ",;temperature,22");
        const std::span<const uint8_t> save = PacketBytes(*packet);
        panel_->AddEntry(Tagged("dev-a", MSG_PING, 1));
        LogEntry entry = ServerLogEntryOf(
            "[10:00:02]" + FromUtf8(RECEIVED_FROM_DEVICE).toStdString() + "dev-a [127.0.0.1:5000] -- 成功接收存储数据\r\n" +
                BytesToHexText(save) + "\r\n\r\n");
        QVERIFY(entry.text.find("temperature") == std::string::npos);
        panel_->AddEntry(entry);
        QTest::keyClicks(Widget<QLineEdit>("Filter"), "temperature");
        QCOMPARE(View()->AllText(), entry.text);
        Widget<QLineEdit>("Filter")->setText(QStringLiteral("成功接收存储数据 分号间隔字符串格式"));  // text and listing
        QCOMPARE(View()->AllText(), entry.text);
        Widget<QLineEdit>("Filter")->setText(QStringLiteral("humidity"));
        QCOMPARE(View()->AllText(), std::string());
    }

    // The server's own lines give the entry's device, direction, address and packet; a device's ID may hold anything.
    void ReadsTheServersLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fromDevice");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("packetSize");
        const QString received = FromUtf8(RECEIVED_FROM_DEVICE);
        const QString sent = FromUtf8(SENT_TO_DEVICE);
        QTest::newRow("ping") << received + "dev-1 [127.0.0.1:5000] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n"
                              << "dev-1" << int{MSG_PING} << true << "127.0.0.1:5000" << 2;
        QTest::newRow("an ID that looks like an address")
            << received + "a [1.2.3.4:5] -- b [127.0.0.1:5000] -- 成功接收PING数据\r\n0XC0 0X00 \r\n\r\n"
            << "a [1.2.3.4:5] -- b" << int{MSG_PING} << true << "127.0.0.1:5000" << 2;
        QTest::newRow("listing: the type, no packet")
            << received + "dev-1 [127.0.0.1:5000] -- 接收数据发生错误\r\n第 0 字节 [ 0X80 ] // 消息类型 - SaveData消息\r\n\r\n"
            << "dev-1" << int{MSG_SAVE_DATA} << true << "127.0.0.1:5000" << 0;
        QTest::newRow("forwarded image: the destination's ID")
            << sent + "dev-2\r\n0X80 0X01 0X00 \r\n\r\n" << "dev-2" << int{MSG_SAVE_DATA} << false << "" << 3;
        QTest::newRow("forwarded image to an ID that looks like a device line")
            << sent + "x [127.0.0.1:1] -- y\r\n0X80 0X01 0X00 \r\n\r\n" << "x [127.0.0.1:1] -- y" << int{MSG_SAVE_DATA}
            << false << "" << 3;
        QTest::newRow("answer not queued")
            << sent + "dev-1 [127.0.0.1:5000] -- " + FromUtf8(ANSWER_NOT_QUEUED_TEXT) + "\r\n0XD0 0X00 \r\n\r\n" << "dev-1"
            << int{MSG_PING_RESP} << false << "127.0.0.1:5000" << 2;
        QTest::newRow("left") << received + "dev-1 [127.0.0.1:5000] -- 主动与服务器断开\r\n\r\n" << "dev-1"
                              << NO_MESSAGE_TYPE << true << "127.0.0.1:5000" << 0;
        QTest::newRow("no device") << " 拒绝连接 [127.0.0.1:5000] -- 已达到设备数上限100\r\n\r\n" << "" << NO_MESSAGE_TYPE
                                   << true << "" << 0;
    }
    void ReadsTheServersLines() {
        QFETCH(QString, line);
        QFETCH(QString, deviceId);
        QFETCH(int, type);
        QFETCH(bool, fromDevice);
        QFETCH(QString, address);
        QFETCH(int, packetSize);
        const std::string text = "[10:00:00]" + ToUtf8(line);
        const LogEntry entry = ServerLogEntryOf(text);
        QCOMPARE(entry.text, text);  // kept as the server wrote it
        QCOMPARE(FromUtf8(entry.deviceId), deviceId);
        QCOMPARE(entry.messageType, type);
        QCOMPARE(entry.direction == CaptureDirection::FROM_DEVICE, fromDevice);
        QCOMPARE(FromUtf8(fromDevice ? entry.source : entry.destination), address);
        QCOMPARE(entry.packet.size(), static_cast<size_t>(packetSize));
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
        QTest::keyClick(View(), Qt::Key_F3, Qt::ShiftModifier);  // before the first: from the end again
        QVERIFY(View()->CaretOffset() > first);
        QCOMPARE(View()->SelectedText(), std::string("dev-"));
        QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(View()->CaretOffset(), first);

        QSignalSpy opened(panel_.get(), &CLogPanel::PacketOpened);
        const int height = View()->fontMetrics().lineSpacing();
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, QPoint(30, 2 * height + height / 2));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), QStringLiteral("0XC0 0X00"));
    }

private:
    // The view shows the kept entries, newest first, that pass the filters as the boxes show them.
    bool ShowsWhatPasses() const {
        const std::string device = ToUtf8(Widget<QLineEdit>("DeviceFilter")->text().trimmed());
        const int type = Widget<QComboBox>("TypeFilter")->currentData().toInt();
        std::vector<std::string> words;
        for (const QString& word : Widget<QLineEdit>("Filter")->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words.push_back(ToUtf8(word));
        std::string expected;
        for (size_t k = 0; k < panel_->EntryCount(); ++k) {
            const LogEntry& entry = panel_->EntryAt(k);
            if (type != NO_MESSAGE_TYPE && entry.messageType != type) continue;
            if (entry.deviceId.find(device) == std::string::npos) continue;
            const std::string listing =
                PacketListing(entry.packet, entry.direction == CaptureDirection::FROM_DEVICE, DEFAULT_WIRE_ENCODING);
            if (std::all_of(words.begin(), words.end(), [&](const std::string& word) {
                    return entry.text.find(word) != std::string::npos || listing.find(word) != std::string::npos;
                }))
                expected += entry.text;
        }
        const std::string shown = View()->AllText();
        if (shown == expected) return true;
        qWarning("filter \"%s\", device \"%s\", type %d: %zu bytes shown, %zu expected",
                 qPrintable(Widget<QLineEdit>("Filter")->text()), device.c_str(), type, shown.size(), expected.size());
        return false;
    }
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
