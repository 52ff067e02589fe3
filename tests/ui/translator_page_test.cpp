// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The translator page: the listing follows every change of the hex box.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <cstdio>

#include "analyser/packet_analyser.h"
#include "capture_builder.h"
#include "ui/capture_packet_model.h"
#include "codec/hex_text.h"
#include "page_driver.h"
#include "test_classes.h"
#include "ui/find_bar.h"
#include "ui/long_text_edit.h"
#include "ui/text_rows_view.h"
#include "ui/translator_page.h"

namespace jrv {
namespace {

// The listing of the two bytes C0 00. Each line ends in CRLF, the last one too, and the saved file
// must match it byte for byte.
const std::string PING_LISTING = "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n";

// Plain text handed over as another program's clipboard does: a new copy of
// its bytes each time it is asked for.
class CFreshBytes final : public QMimeData {
public:
    explicit CFreshBytes(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& format) const override { return format == QStringLiteral("text/plain"); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        if (format != QStringLiteral("text/plain")) return {};
        return QByteArray(bytes_.constData(), bytes_.size());
    }

private:
    QByteArray bytes_;
};

}  // namespace

class CTranslatorPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dialogs_ = std::make_unique<CRecordingDialogs>();
        // The page works with this very dialogs object: tests set chosenFile and savedFile on it
        // later and the page picks them up. It must therefore outlive the page.
        page_ = std::make_unique<CTranslatorPage>(*dialogs_);
        page_->resize(1200, 600);
        page_->show();
        // Later checks of focus and isVisible() only mean something once the window is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    }
    void cleanup() {
        // The page goes first, before the capture files it may have read and before the next
        // init() replaces the dialogs object.
        page_.reset();
        for (const std::string& path : paths_) std::remove(path.c_str());
        paths_.clear();
    }

    void TypingAPingOneDigitAtATime() {
        QVERIFY(page_->AnalysisText().empty());
        // One listing for each digit typed: "C" and "C00" have an odd digit and cannot be read,
        // "C0" is a type without its length, "C000" is a whole ping.
        const std::string expected[] = {
            "十六进制字符串不符合规则!",
            "第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 无 ] // 出错 - 缺失消息长度\r\n",
            "十六进制字符串不符合规则!",
            PING_LISTING,
        };
        const char digits[] = "C000";
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(HexBox(), QString(QLatin1Char(digits[i])));
            QCOMPARE(page_->AnalysisText(), expected[i]);
            // The page's text and the text in the view are compared separately, so a view that
            // lags behind the page fails here.
            QCOMPARE(AnalysisView()->AllText(), expected[i]);
        }
        QCOMPARE(HexBox()->Text(), std::string("C000"));  // the box keeps its own text

        QTest::keyClick(HexBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(HexBox(), Qt::Key_Backspace);
        // A box that has been emptied is analysed as a packet of no bytes and gives a fault line,
        // unlike the untouched page, whose listing is empty.
        QCOMPARE(page_->AnalysisText(), std::string("第 0 字节 [ 无 ] // 出错 - 缺失消息类型\r\n"));
    }

    // Three spellings of the same two bytes, differing in prefix case, trailing space and line
    // breaks; each must give PING_LISTING.
    void PastedTextsOfThePages_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("as the pages show packets") << "0XC0 0X00 ";
        QTest::newRow("lower case prefixes") << "0xc0 0x00";
        QTest::newRow("copied from a log, with line breaks") << "0XC0\r\n 0X00 \r\n\r\n";
    }
    void PastedTextsOfThePages() {
        QFETCH(QString, pasted);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(page_->AnalysisText(), PING_LISTING);
    }

    void ALongPacketIsListedWhole() {
        // A push data of 6000 bytes: its data block is one listing line of 30,000 characters.
        std::vector<uint8_t> packet = {0x30, 0xF4, 0x2E, 0x00, 0x02, 'd', '1'};
        // The length bytes F4 2E stand for 0x74 + 0x2E * 128 = 6004: two bytes of topic length,
        // the two of "d1" and these 6000. Changing the count means changing them as well, or the
        // listing reports a fault. The cast wraps at 256, so every byte value occurs.
        for (int i = 0; i < 6000; ++i) packet.push_back(static_cast<uint8_t>(i));
        QApplication::clipboard()->setText(QString::fromStdString(BytesToHexText(packet)));
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        const std::string& listing = page_->AnalysisText();
        // Skips the 7 bytes before the data: type, two length bytes, topic length and topic. The
        // rest must be found as one unbroken run, so a data block cut or wrapped in the listing
        // fails.
        QVERIFY(listing.find(BytesToHexText(std::span(packet).subspan(7))) != std::string::npos);
        QVERIFY(listing.find("出错") == std::string::npos);
        AnalysisView()->setFocus();
        QTest::keyClick(AnalysisView(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(AnalysisView(), Qt::Key_C, Qt::ControlModifier);
        // Select all and copy must return the whole listing, line ends included, however much of
        // it is scrolled out of view.
        QCOMPARE(QApplication::clipboard()->text().toStdString(), listing);
    }

    // The listing of a packet of 200,000 bytes is a million characters made
    // for the rows asked for: the rows, a find far past what was shown, a copy
    // over many lines and a save all give the text built whole.
    void AListingMadeForTheAskingIsItsWholeText() {
        std::vector<uint8_t> packet = {0x30};
        constexpr uint32_t DATA = 200000;
        for (uint32_t length = DATA + 4; ; length >>= 7) {  // the remaining length, 7 bits a byte
            packet.push_back(static_cast<uint8_t>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
            if (length <= 0x7F) break;
        }
        packet.insert(packet.end(), {0x00, 0x02, 'd', '1'});
        for (uint32_t i = 0; i < DATA; ++i) packet.push_back(static_cast<uint8_t>(i * 13));
        std::vector<ListingLine> lines;
        AnalysePacketLines(packet, lines, DEFAULT_WIRE_ENCODING);
        std::string whole;
        RenderListing(packet, lines, whole);
        page_->OpenPacket(QString::fromStdString(BytesToHexText(packet)));
        QCOMPARE(page_->AnalysisText(), whole);
        QCOMPARE(AnalysisView()->AllText(), whole);

        // Found after the long line, in rows never shown.
        const std::string tail = BytesToHexText(std::span(packet).last(3)) + "] //";
        QTest::keyClick(AnalysisView(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit* box = Find<QLineEdit>(*page_, "analysisBoxFind");
        box->setText(QString::fromStdString(tail));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(AnalysisView()->SelectedText(), tail);
        QCOMPARE(AnalysisView()->SelectionStart(), static_cast<int64_t>(whole.find(tail)));
        QCOMPARE(page_->SelectedLine(), page_->LineCount() > 0 ? static_cast<int>(lines.size()) - 1 : -1);
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);  // the only match, from the other side
        QCOMPARE(AnalysisView()->SelectionStart(), static_cast<int64_t>(whole.find(tail)));

        // From inside the first line to inside the last, handed over as UTF-8.
        const int64_t from = page_->LineStart(0) + 3;
        const int64_t to = page_->LineStart(static_cast<int>(lines.size()) - 1) + 7;
        AnalysisView()->SelectRange(from, to);
        AnalysisView()->setFocus();
        QTest::keyClick(AnalysisView(), Qt::Key_C, Qt::ControlModifier);
        const std::string expected = whole.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).toStdString(), expected);
        QCOMPARE(QApplication::clipboard()->text().toStdString(), expected);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("listing.txt"));
        QVERIFY(page_->SaveAnalysis(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().toStdString(), whole);
    }

    // A paste takes the clipboard's UTF-8 bytes. A copy no one else holds is
    // given back as it goes into the text, which must still be whole; a copy
    // the clipboard keeps (this program's own) must stay as it was.
    void APasteTakesTheClipboardsBytes() {
        const std::string hex = BytesToHexText(std::vector<uint8_t>{0xC0, 0x00}) + std::string(3 << 20, ' ');
        auto* own = new QMimeData;
        own->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray::fromStdString(hex));
        QApplication::clipboard()->setMimeData(own);
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(HexBox()->Text(), hex);
        QCOMPARE(page_->AnalysisText(), PING_LISTING);
        QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8")).toStdString(), hex);

        HexBox()->SetText({});
        QApplication::clipboard()->setMimeData(new CFreshBytes(QByteArray::fromStdString(hex)));
        QTest::keyClick(HexBox(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(HexBox()->Text(), hex);
        QCOMPARE(page_->AnalysisText(), PING_LISTING);
    }

    // A listing line clicked marks its bytes in the hex text; the caret on a
    // byte in the hex text selects its line.
    void LinesAndBytesAreLinked() {
        QTest::keyClicks(HexBox(), "0XC0 0X00");
        ClickListingRow(1);
        QCOMPARE(page_->SelectedLine(), 1);
        QVERIFY(HasMark(*HexBox(), 5, 9));  // "0X00": the second byte, prefix and all
        QVERIFY(HasMark(*AnalysisView(), page_->LineStart(1), page_->LineStart(2)));
        ClickListingRow(0);
        QVERIFY(HasMark(*HexBox(), 0, 4));

        // End puts the caret at offset 9, behind the text; Left moves it to 8, inside the second
        // byte's range of 5 to 9.
        QTest::keyClick(HexBox(), Qt::Key_End);
        QTest::keyClick(HexBox(), Qt::Key_Left);  // on the last digit of the second byte
        QCOMPARE(page_->SelectedLine(), 1);
        QTest::keyClick(HexBox(), Qt::Key_Home);
        QCOMPARE(page_->SelectedLine(), 0);
        QVERIFY(HasMark(*AnalysisView(), 0, page_->LineStart(1)));
    }

    // The first fault line is marked with its bytes, and named beside its icon.
    void TheFaultLineIsMarked() {
        QTest::keyClicks(HexBox(), "C0 01 05");  // a ping of length 1: the 05 is left over
        // Line numbers in the page's interface count from 0, while the note shown to the user
        // counts from 1, hence 2 here and "第 3 行" below.
        QCOMPARE(page_->FaultLine(), 2);
        QLabel* note = Find<QLabel>(*page_, "faultNote");
        QVERIFY(note->isVisible() && Find<QLabel>(*page_, "faultIcon")->isVisible());
        QCOMPARE(note->text(), QStringLiteral("第 3 行出错 - 错误: 非完整JRV包，有剩余字节[0X05 ]"));
        QVERIFY(HasMark(*AnalysisView(), page_->LineStart(2), page_->LineStart(3)));
        // Without prefixes each byte takes two characters and a space, so the third byte covers
        // offsets 6 to 8, end excluded.
        QVERIFY(HasMark(*HexBox(), 6, 8));
        // Typing over the selection replaces the faulty text; the fault line must then fall back
        // to -1 and the note disappear.
        QTest::keyClick(HexBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(HexBox(), "C000");
        QCOMPARE(page_->FaultLine(), -1);
        QVERIFY(!note->isVisible());
    }

    // A text that cannot be read keeps its message and marks its first character at fault.
    void TheFirstBadCharacterIsMarked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("note");
        QTest::newRow("a stray letter") << "C0 G0" << 3 << "第 1 行第 4 列：“G”不是十六进制数字";
        QTest::newRow("on a later line") << "C0\n温0" << 3 << "第 2 行第 1 列：“温”不是十六进制数字";
        // The digits are paired from the left, so the one left over is the last, at offset 7.
        QTest::newRow("an odd digit") << "0XC0 0X0" << 7 << "第 1 行第 8 列：数字“0”没有配对（十六进制数字个数为奇数）";
    }
    void TheFirstBadCharacterIsMarked() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, note);
        page_->OpenPacket(text);
        QCOMPARE(page_->AnalysisText(), std::string("十六进制字符串不符合规则!"));
        QCOMPARE(Find<QLabel>(*page_, "faultNote")->text(), note);
        // Exactly one mark: the characters after the first bad one are not marked.
        QCOMPARE(HexBox()->Marks().size(), size_t{1});
        QCOMPARE(HexBox()->Marks().front().from, int64_t{at});
    }

    // Ctrl+F finds in the listing, F3 finds the next, Shift+F3 the previous; 保存分析… writes the listing.
    void FindsAndSaves() {
        QTest::keyClicks(HexBox(), "C000");
        QTest::keyClick(AnalysisView(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit* box = Find<QLineEdit>(*page_, "analysisBoxFind");
        QVERIFY(box->hasFocus());
        box->insert(QStringLiteral("字节"));  // typed through the input method
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(AnalysisView()->SelectedText(), std::string("字节"));
        const int64_t first = AnalysisView()->CaretOffset();
        QTest::keyClick(box, Qt::Key_F3);
        QVERIFY(AnalysisView()->CaretOffset() > first);
        QCOMPARE(AnalysisView()->SelectedText(), std::string("字节"));
        QCOMPARE(page_->SelectedLine(), 1);  // what is found is selected as a line, too
        // Sent to the listing, whereas F3 above went to the find box: the keys have to work from
        // both.
        QTest::keyClick(AnalysisView(), Qt::Key_F3, Qt::ShiftModifier);  // Shift+F3: back to the previous
        QCOMPARE(AnalysisView()->CaretOffset(), first);
        QCOMPARE(page_->SelectedLine(), 0);

        // Removed with its contents at the end of the test, so the saved file needs no entry in
        // paths_.
        QTemporaryDir folder;
        dialogs_->savedFile = folder.filePath(QStringLiteral("listing.txt"));
        QTest::mouseClick(Find<QPushButton>(*page_, "saveAnalysis"), Qt::LeftButton);
        QFile saved(dialogs_->savedFile);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file is opened without text translation, so the CRLF line ends are compared as they
        // were written.
        QCOMPARE(saved.readAll().toStdString(), PING_LISTING);
    }

    void ACaptureIsListedAndItsChosenPacketShown() {
        // Two connections; the second loses a packet from the capture.
        std::vector<test::Frame> frames;
        test::Conversation first(frames, "192.0.2.10", 40000, "192.0.2.1");
        test::Conversation second(frames, "192.0.2.11", 40001, "192.0.2.1");
        first.Handshake();
        second.Handshake();
        first.Send(true, test::Bytes{0xC0, 0x00});
        second.Send(true, test::Bytes{0xC0, 0x01, 0x00});  // a faulty ping
        first.Send(false, test::Bytes{0xD0, 0x00});
        second.Lose(true, 2);
        second.Send(true, test::Bytes{0xC0, 0x00});
        second.Fin(true);
        second.Fin(false);
        dialogs_->chosenFile = QString::fromStdString(WriteCapture(frames));
        QTest::mouseClick(Find<QPushButton>(*page_, "openCaptureButton"), Qt::LeftButton);
        QVERIFY(WaitFor([&] { return !page_->IsReadingCapture(); }));

        QTableView* list = Find<QTableView>(*page_, "captureList");
        QVERIFY(list->isVisible());
        const QAbstractItemModel& model = *list->model();
        QCOMPARE(model.rowCount(), 4);  // three packets and the gap's note
        const QStringList firstRow = RowTexts(model, 0);
        QCOMPARE(firstRow.mid(1), (QStringList{"0", "设备→云", "Ping消息", "2", ""}));
        QVERIFY(firstRow[0].endsWith(".006000"));
        QCOMPARE(RowTexts(model, 1).mid(1, 3), (QStringList{"1", "设备→云", "Ping消息"}));
        QVERIFY(!RowTexts(model, 1)[5].isEmpty());  // its first fault
        QCOMPARE(RowTexts(model, 2).mid(1, 3), (QStringList{"0", "云→设备", "Ping响应消息"}));
        QCOMPARE(RowTexts(model, 3)[3], QString("注意"));
        QVERIFY(RowTexts(model, 3)[5].startsWith("抓包缺失2字节"));
        QVERIFY(Find<QLabel>(*page_, "captureSummary")->text().startsWith("3 包，1 个有错误，1 条注意"));
        // Every value but the first fault shows whole on one line: the time to the microsecond, the type.
        QVERIFY(!list->wordWrap());
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < CCapturePacketModel::FIRST_FAULT; ++column) {
                const QString text = model.index(row, column).data().toString();
                QVERIFY2(list->columnWidth(column) > list->fontMetrics().horizontalAdvance(text) + 6, qPrintable(text));
            }
        }

        list->selectRow(2);
        QCOMPARE(HexBox()->Text(), std::string("0XD0 0X00 "));
        QVERIFY(page_->AnalysisText().find("Ping响应消息") != std::string::npos);
        list->selectRow(3);  // a note leaves the packet shown
        QCOMPARE(HexBox()->Text(), std::string("0XD0 0X00 "));
    }

    void ALargeCaptureFillsTheListWhileTheWindowRuns() {
        std::vector<test::Frame> frames;
        test::Conversation talk(frames, "2001:db8::10", 40000, "2001:db8::1");
        talk.Handshake();
        for (int i = 0; i < 30000; ++i) talk.Send(true, test::Bytes{0xC0, 0x00});
        page_->OpenCapture(QString::fromStdString(WriteCapture(frames)));
        // No events are handled between the call and this check, so the reading cannot have been
        // reported as finished yet.
        QVERIFY(page_->IsReadingCapture());  // the reading goes on behind the window
        QVERIFY(Find<QProgressBar>(*page_, "captureProgress")->isVisible());
        QVERIFY(WaitFor([&] { return !page_->IsReadingCapture(); }));
        QCOMPARE(page_->CapturePackets().PacketCount(), uint64_t{30000});
        QVERIFY(!Find<QProgressBar>(*page_, "captureProgress")->isVisible());

        // Another file while one is read: only the new one is listed; a non-capture says so.
        page_->OpenCapture(QString::fromStdString(WriteCapture(frames)));
        const std::string text = test::TempPath("not_a_capture.txt");
        paths_.push_back(text);
        std::FILE* file = std::fopen(text.c_str(), "w");
        std::fputs("0XC0 0X00\n", file);
        std::fclose(file);
        // Opened straight after the second capture, with no wait between, so that reading is still
        // under way when it is replaced.
        page_->OpenCapture(QString::fromStdString(text));
        QVERIFY(WaitFor([&] { return !page_->IsReadingCapture(); }));
        // Zero also shows that nothing from the abandoned reading reached the list.
        QCOMPARE(page_->CapturePackets().PacketCount(), uint64_t{0});
        QVERIFY(Find<QLabel>(*page_, "captureSummary")->text().startsWith("不是抓包文件"));
    }

private:
    void ClickListingRow(int row) {
        const int height = AnalysisView()->fontMetrics().lineSpacing();
        // Aims at the middle of the row: with a line height of 16, row 1 is clicked at y = 24.
        // This holds only while the view is scrolled to the top.
        QTest::mouseClick(AnalysisView()->viewport(), Qt::LeftButton, {}, QPoint(30, row * height + height / 2));
    }
    // Both ends must match exactly, with the end excluded; a mark that merely overlaps the range
    // does not count.
    static bool HasMark(const CTextRowsView& view, int64_t from, int64_t to) {
        for (const TextMark& mark : view.Marks()) {
            if (mark.from == from && mark.to == to) return true;
        }
        return false;
    }
    std::string WriteCapture(std::vector<test::Frame>& frames) {
        test::NumberTimes(frames);
        // The name comes from the number of files so far, page0.pcap, then page1.pcap, so a second
        // capture in one test does not overwrite one still being read.
        const std::string path = test::TempPath("page" + std::to_string(paths_.size()) + ".pcap");
        test::WriteCapture(path, test::Link::SLL2, frames);
        paths_.push_back(path);
        return path;
    }
    static QStringList RowTexts(const QAbstractItemModel& model, int row) {
        QStringList texts;
        for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
        return texts;
    }

    // Looked up by object name on every call, so it needs a live page: use it only between init()
    // and cleanup().
    CLongTextEdit* HexBox() const { return Find<CLongTextEdit>(*page_, "hexBox"); }
    CTextRowsView* AnalysisView() const { return Find<CTextRowsView>(*page_, "analysisBox"); }

    // Declared before page_, so that it is destroyed after it.
    std::unique_ptr<CRecordingDialogs> dialogs_;
    std::unique_ptr<CTranslatorPage> page_;
    std::vector<std::string> paths_;
};

JRV_REGISTER_TEST(CTranslatorPageTest);

}  // namespace jrv

#include "translator_page_test.moc"
