// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The long-text machinery under every listing, log and hex box: rows that tile
// the text exactly, wrapping at blanks, incremental rewrapping, the newest-first
// entry index, and the edit box's editing keys.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <deque>

#include "client/traffic_log.h"
#include "codec/hex_text.h"
#include "test_classes.h"
#include "ui/listing_rows.h"
#include "ui/long_text_edit.h"
#include "ui/text_rows.h"
#include "ui/text_rows_view.h"

namespace jrv {
namespace {

std::vector<int64_t> RowStarts(std::string_view text, int columns, bool finalEmptyRow) {
    std::vector<int64_t> starts;
    AppendRowStarts(text, columns, 0, finalEmptyRow, starts);
    return starts;
}

std::vector<int64_t> ToVector(const CRowStarts& starts) {
    std::vector<int64_t> all;
    for (size_t row = 0; row < starts.size(); ++row) all.push_back(starts[row]);
    return all;
}

// Joins the rows in order; a result equal to the source text shows that the rows neither skip nor
// repeat a byte.
std::string AllRows(const CRowSource& source) {
    std::string text;
    for (int row = 0; row < source.RowCount(); ++row) text += source.RowBytes(row);
    return text;
}

// Measures display width from the lead byte of each UTF-8 sequence, stepping over the bytes that
// follow it. Two Chinese characters are 6 bytes but 4 columns.
int Columns(std::string_view content) {
    int columns = 0;
    for (size_t i = 0; i < content.size(); i += SequenceLength(static_cast<unsigned char>(content[i])))
        columns += ColumnsOf(static_cast<unsigned char>(content[i]));
    return columns;
}

std::vector<uint8_t> Counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    // The cast wraps at 256: index 37 gives 259, stored as 3. Since 7 and 256 share no factor, all
    // 256 values appear before the pattern repeats.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

}  // namespace

class CTextRowsTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this first and then runs the test of the same name once for each row. Starts
    // are byte offsets, not characters or columns.
    void WrapsAtBlanksLineEndsAndWidth_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("finalEmptyRow");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::newRow("empty text has its caret row") << QByteArray("") << 10 << true << QList<qint64>{0};
        QTest::newRow("empty text in a log has no row") << QByteArray("") << 10 << false << QList<qint64>{};
        QTest::newRow("short line") << QByteArray("abc") << 10 << true << QList<qint64>{0};
        // The first line with its CR LF fills bytes 0 to 3 and the second bytes 4 to 6, so the
        // empty row for the caret starts at 7, the end of the text.
        QTest::newRow("CR LF and LF end lines") << QByteArray("ab\r\ncd\n") << 10 << true << QList<qint64>{0, 4, 7};
        QTest::newRow("no row after a log entry's last line end") << QByteArray("ab\r\n\r\n") << 10 << false
                                                                  << QList<qint64>{0, 4};
        // Two groups with their blanks fill exactly 10 columns, so the blank stays on the row it
        // ends.
        QTest::newRow("hex bytes break after a blank") << QByteArray("0X01 0X02 0X03 ") << 10 << true
                                                       << QList<qint64>{0, 10};
        QTest::newRow("a run without blanks breaks at the width") << QByteArray("aaaaaaaaaaaa") << 8 << true
                                                                  << QList<qint64>{0, 8};
        // Four characters fill the 8 columns, and at 3 bytes each the next row starts at byte 12.
        QTest::newRow("wide characters take two columns")
            << QByteArray("中文中文中文") << 8 << true << QList<qint64>{0, 12};
        // The first tab and "ab" make 6 columns; a second tab of 4 would reach 10, so it opens the
        // next row at byte 3. A tab that ran only to the next stop would end at 8 and still fit.
        QTest::newRow("a tab takes four columns") << QByteArray("\tab\tcd") << 8 << true << QList<qint64>{0, 3};
    }
    void WrapsAtBlanksLineEndsAndWidth() {
        QFETCH(QByteArray, text);
        QFETCH(int, columns);
        QFETCH(bool, finalEmptyRow);
        QFETCH(QList<qint64>, starts);
        const std::vector<int64_t> got = RowStarts(std::string_view(text.constData(), text.size()), columns, finalEmptyRow);
        // Copied into the column's list type, because QCOMPARE needs the same type on both sides.
        QCOMPARE(QList<qint64>(got.begin(), got.end()), starts);
    }

    void RowsTileTheTextAndFitTheWidth() {
        // A listing line of a long block: its byte part is one line of thousands of bytes.
        std::string text = "第 8 - 5007 字节 [ " + BytesToHexText(Counting(5000)) + "] // 二进制数据 - [不打印二进制数据]\r\n";
        text += "第 5008 字节 [ 无 ] // 出错 - 缺失消息长度\r\n";
        for (const int columns : {8, 33, 80, 200}) {
            CWrappedText wrapped(false);
            wrapped.Rewrap(columns);
            wrapped.SetText(text);
            QCOMPARE(AllRows(wrapped), text);
            // Each byte prints as five characters, so the byte part alone is 25000 columns, or 125
            // full rows at the widest setting; narrower ones need more.
            QVERIFY(wrapped.RowCount() > 5000 * 5 / 200);
            for (int row = 0; row < wrapped.RowCount(); ++row) {
                QVERIFY(Columns(RowContent(wrapped.RowBytes(row))) <= columns);
                // Looking up a row's first byte must lead back to that same row, which also
                // catches an off-by-one at row borders.
                QCOMPARE(wrapped.RowAt(wrapped.RowStart(row)), row);
            }
            QCOMPARE(wrapped.TextBetween(0, wrapped.TextSize()), text);
            // The arguments are byte offsets with the end left out, so 3 to 40 is 37 bytes. Offset
            // 3 lies just past the three-byte first character, and at 8 columns the range spans
            // several rows.
            QCOMPARE(wrapped.TextBetween(3, 40), text.substr(3, 37));
        }
    }

    // After each edit the incrementally updated text must have the same rows as one wrapped from
    // scratch, including the rows behind the edit whose offsets shift.
    void EditsRewrapLikeAWholeNewWrap() {
        const std::string start = "0XC0 0X00 \n0X10 0X21 0X00 0X03 0X4A 0X52 0X56 0X01\n\n第 0 字节 [ 无 ]\r\n";
        struct Edit {
            int64_t from, to;
            std::string with;
        };
        const Edit edits[] = {
            {0, 0, "C"},                 // at the start
            {5, 6, ""},                  // inside the first line
            {10, 11, "\n\n"},            // line ends in and out
            {20, 45, "0XFF 0XFF 0XFF "}, // across a line end
            {0, 0, std::string(300, 'a')},
            {static_cast<int64_t>(start.size()) - 4, static_cast<int64_t>(start.size()), "x\n"},
        };
        CWrappedText edited(true);
        // Three hex groups take 15 of the 16 columns, so the long hex line spans several rows and
        // edits can move its breaks.
        edited.Rewrap(16);
        edited.SetText(start);
        std::string text = start;
        // The edits build on each other, so offsets count in the text the earlier ones left. Byte
        // 5 in the second edit is the blank after 0XC0, because the first edit put a C in front.
        for (const Edit& edit : edits) {
            const int64_t to = std::min<int64_t>(edit.to, static_cast<int64_t>(text.size()));
            text.replace(static_cast<size_t>(edit.from), static_cast<size_t>(to - edit.from), edit.with);
            edited.Replace(edit.from, to, edit.with);
            CWrappedText fresh(true);
            fresh.Rewrap(16);
            fresh.SetText(text);
            QCOMPARE(edited.Text(), text);
            QCOMPARE(edited.RowCount(), fresh.RowCount());
            for (int row = 0; row < fresh.RowCount(); ++row) QCOMPARE(edited.RowStart(row), fresh.RowStart(row));
        }
    }

    // Edits anywhere in a text of wide characters, tabs, blanks and line ends,
    // each checked against a whole new wrap: the rows wrapped again around an
    // edit must meet the old ones exactly where a fresh wrap would.
    void ManyEditsRewrapLikeAWholeNewWrap() {
        const std::string snippets[] = {" ", "中", "0X1F ", "\n", "\t", "ab", "\r\n", "文字 0X00 ", ""};
        std::string text;
        for (int i = 0; i < 1500; ++i) text += snippets[i % 8] + "0XC0 0X00 ";  // rows over several blocks
        CWrappedText edited(true);
        edited.Rewrap(12);
        edited.SetText(text);
        uint32_t seed = 7;
        auto next = [&seed](uint32_t bound) {
            seed = seed * 1103515245 + 12345;
            return (seed >> 8) % bound;
        };
        auto characterStart = [&text](size_t at) {
            while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
            return at;
        };
        for (int n = 0; n < 300; ++n) {
            const size_t from = characterStart(next(static_cast<uint32_t>(text.size() + 1)));
            const size_t to = characterStart(std::min(text.size(), from + (n % 50 == 0 ? 6000 : next(4) * next(8))));
            const std::string& with = snippets[next(9)];
            text.replace(from, to - from, with);
            edited.Replace(static_cast<int64_t>(from), static_cast<int64_t>(to), with);
            QCOMPARE(edited.Text(), text);
            const std::vector<int64_t> fresh = RowStarts(text, 12, true);
            QCOMPARE(edited.RowCount(), static_cast<int>(fresh.size()));
            for (int row = 0; row < edited.RowCount(); ++row) QCOMPARE(edited.RowStart(row), fresh[static_cast<size_t>(row)]);
        }
    }

    // Row starts kept by blocks: splices of every size, within a block and
    // across blocks, give what a plain vector of starts gives.
    void RowStartsSpliceLikeAVector() {
        CRowStarts starts;
        std::vector<int64_t> model;
        for (int64_t row = 0; row < 5000; ++row) {
            starts.push_back(row * 37);
            model.push_back(row * 37);
        }
        struct Splice {
            size_t first, last, added;
            int64_t delta;
        };
        const Splice splices[] = {
            {10, 12, 2, 0},          // in place
            {1000, 1030, 0, -1110},  // rows taken out across a block's edge
            {2047, 2048, 3000, 0},   // many put in at a block's end
            {0, 1, 1, 5},
            {7000, 7500, 10, 1},
            {3, 7400, 0, 0},         // nearly all taken out
        };
        for (const Splice& splice : splices) {
            std::vector<int64_t> rows;
            const int64_t from = splice.first == 0 ? 0 : model[splice.first - 1] + 1;
            for (size_t i = 0; i < splice.added; ++i) rows.push_back(from + static_cast<int64_t>(i));
            const int64_t shift = (rows.empty() ? from : rows.back() + 1) - (splice.last < model.size() ? model[splice.last] : 0);
            const int64_t delta = splice.last < model.size() ? std::max(shift, splice.delta) : 0;
            for (size_t row = splice.last; row < model.size(); ++row) model[row] += delta;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(splice.first), model.begin() + static_cast<std::ptrdiff_t>(splice.last));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(splice.first), rows.begin(), rows.end());
            starts.Splice(splice.first, splice.last, rows, delta);
            QCOMPARE(ToVector(starts), model);
            QCOMPARE(starts.LowerBound(0, model[model.size() / 2]), model.size() / 2);
        }
        starts.Truncate(60);
        model.resize(60);
        QCOMPARE(ToVector(starts), model);
        starts.push_back(model.back() + 4);
        model.push_back(model.back() + 4);
        QCOMPARE(ToVector(starts), model);
    }

    // Evenly spaced starts are kept as their spacing, by blocks; a block whose
    // spacing breaks anywhere (its second row, its last, a block's first) still
    // gives every start.
    void SpacedRowStartsGiveEveryStart() {
        std::vector<int64_t> model;
        int64_t start = 0;
        for (size_t row = 0; row < 5 * CSpacedRowStarts::BLOCK + 3; ++row) {
            const bool breaks = row == 1 || row == CSpacedRowStarts::BLOCK - 1 || row == 2 * CSpacedRowStarts::BLOCK ||
                                row == 3 * CSpacedRowStarts::BLOCK + 500;
            start += breaks ? 7 : 75;
            model.push_back(start);
        }
        CSpacedRowStarts starts;
        for (const int64_t row : model) starts.push_back(row);
        QCOMPARE(starts.size(), model.size());
        for (size_t row = 0; row < model.size(); ++row) QCOMPARE(starts[row], model[row]);
        starts.clear();
        starts.push_back(5);
        QCOMPARE(starts.size(), size_t{1});
        QCOMPARE(starts[0], int64_t{5});
    }

    // A text wrapped a window at a time, as a listing rendered for the asking
    // is, gets the rows of the whole text at once, whatever falls on a window's edge.
    void RenderedTextWrapsLikeTheWholeText() {
        std::string text;
        for (int i = 0; text.size() < 300000; ++i) {
            text += BytesToHexText(Counting(static_cast<size_t>(i % 7 == 0 ? 20000 : 30)));
            text += i % 3 == 0 ? "// 中文说明\t和 \r\n" : "\n";
        }
        for (const int columns : {8, 37, 80, 200}) {
            std::vector<int64_t> rendered;
            int renders = 0;
            AppendRenderedRowStarts(
                static_cast<int64_t>(text.size()), columns,
                [&](int64_t from, int64_t to, std::string& out) {
                    ++renders;
                    out.append(text, static_cast<size_t>(from), static_cast<size_t>(to - from));
                },
                [&](int64_t start) { rendered.push_back(start); });
            QCOMPARE(rendered, RowStarts(text, columns, false));
            QVERIFY(renders > 2);
        }
    }

    // A packet's hex text of megabytes is held once: an edit grows it by a
    // part, never doubling it, and a text replaced gives its room back first.
    void LongTextRoomStaysBounded() {
        const std::string hex = BytesToHexText(std::vector<uint8_t>(1 << 20, 0x5A));
        CWrappedText text(true);
        text.SetText(hex);
        for (int n = 0; n < 10; ++n) text.Replace(text.TextSize(), text.TextSize(), " ");
        QCOMPARE(text.Text(), hex + std::string(10, ' '));
        QVERIFY(text.Text().capacity() <= text.Text().size() + text.Text().size() / 8 + 16);
        CWrappedText pasted(true);
        pasted.Replace(0, 0, hex);
        pasted.Replace(pasted.TextSize(), pasted.TextSize(), " ");
        QVERIFY(pasted.Text().capacity() <= hex.size() + hex.size() / 8 + 16);
        pasted.SetText({});  // as the listing is emptied before the next is built
        QVERIFY(pasted.Text().capacity() < 64);
        QCOMPARE(pasted.RowCount(), 1);
    }

    void EntryRowsShowTheLogNewestFirst() {
        CTrafficLog log;
        // The row index numbers entries from the oldest, while the log's Entry(0) is the newest,
        // hence the reversal: with three entries, k = 0 asks for Entry(2).
        CEntryRows rows([&log](size_t k) { return log.Entry(log.EntryCount() - 1 - k); });
        rows.Rewrap(20);
        const std::string packets[] = {"0XC0 0X00 ", BytesToHexText(Counting(40)), "0X20 0X02 0X00 0X00 "};
        for (const std::string& packet : packets) {
            log.AddEntry(LogTime{14, 3, 7, 25}, packet);
            // Takes the total number of entries, not how many are new, so it has to follow each
            // AddEntry.
            const CEntryRows::Added added = rows.TakeNewEntries(log.EntryCount());
            QCOMPARE(added.bytes, static_cast<int64_t>(log.Entry(0).size()));
            // The time stamp with its blank takes 16 columns, and the first hex group would bring
            // that to 21, over the 20 allowed. Every entry therefore needs at least two rows.
            QVERIFY(added.rows >= 2);
            QCOMPARE(AllRows(rows), log.Text());
        }
        QCOMPARE(rows.RowBytes(0), std::string_view("[14:03:07.0025] "));  // the newest, broken after a blank
        // At 9 columns even the time stamp has to be split, and entries taken earlier must be
        // wrapped again without being handed over anew.
        rows.Rewrap(9);
        QCOMPARE(AllRows(rows), log.Text());
        QCOMPARE(rows.TextBetween(0, rows.TextSize()), log.Text());
        rows.Clear();
        QCOMPARE(rows.RowCount(), 0);
        QCOMPARE(rows.TextSize(), int64_t{0});
    }

    // Dropping the oldest entries, a few at a time and past the point where the
    // room is given back, leaves the rows a fresh index of what is left would have.
    void EntryRowsDropTheOldest() {
        // A deque, because adding at the back and removing at the front leave the other strings
        // where they are, so views into them stay valid.
        std::deque<std::string> kept;
        CEntryRows rows([&kept](size_t k) { return std::string_view(kept[k]); });
        rows.Rewrap(12);
        for (int n = 0; n < 9000; ++n) {
            kept.push_back("[00:00:00] entry " + std::to_string(n) + (n % 3 == 0 ? " with a longer tail\r\n" : "\r\n"));
            rows.TakeNewEntries(kept.size());
            if (kept.size() > 100) {
                // Every seventh step drops five entries, the others one, and only above 100. Once
                // filled, the count after a step stays between 96 and 100, so the front moves on
                // through thousands of entries.
                const size_t drop = n % 7 == 0 ? 5 : 1;
                for (size_t i = 0; i < drop; ++i) kept.pop_front();
                // The texts are removed first, so index 0 already means the oldest entry still
                // kept when the rows are told. The count must match what was popped, or rows and
                // texts drift apart.
                rows.DropOldest(drop);
            }
        }
        // The yardstick: it takes the surviving entries in one go and has never dropped any, so it
        // shows whether offsets left over from dropped entries still leak into the other index.
        CEntryRows fresh([&kept](size_t k) { return std::string_view(kept[k]); });
        fresh.Rewrap(12);
        fresh.TakeNewEntries(kept.size());
        QCOMPARE(rows.EntryCount(), kept.size());
        QCOMPARE(rows.RowCount(), fresh.RowCount());
        QCOMPARE(rows.TextSize(), fresh.TextSize());
        for (int row = 0; row < fresh.RowCount(); ++row) {
            QCOMPARE(rows.RowStart(row), fresh.RowStart(row));
            QCOMPARE(rows.RowBytes(row), fresh.RowBytes(row));
        }
        QCOMPARE(rows.TextBetween(0, rows.TextSize()), fresh.TextBetween(0, fresh.TextSize()));
    }

    void ViewCopiesTheExactText() {
        CWrappedText listing(false);
        listing.SetText("第 0 字节 [ 0XC0 ] // 消息类型 - Ping消息\r\n第 1 字节 [ 0X00 ] // 消息长度 - 0\r\n");
        CTextRowsView view;
        view.resize(160, 120);
        view.SetSource(&listing);
        view.show();
        // Keys and clicks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.HasSelection());
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        // Compared with the whole source text, so line ends must come through and rows broken only
        // by the width must not add any.
        QCOMPARE(view.SelectedText(), listing.Text());
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(listing.Text()));
        // A double click takes the word under the pointer.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(6, view.fontMetrics().lineSpacing() / 2));
        // The click lands near the left edge of the first row. The blank after the first character
        // ends the word there, so the selection is that one character, three bytes long.
        QCOMPARE(view.SelectedText(), std::string("第"));
    }

    void PrependedEntriesLeaveAScrolledViewInPlace() {
        CTrafficLog log;
        CEntryRows rows([&log](size_t k) { return log.Entry(log.EntryCount() - 1 - k); });
        CTextRowsView view;
        view.resize(300, 100);
        view.SetSource(&rows);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The view is told last, after the rows have taken the entry, because it needs the number
        // of rows and bytes that came in above. Varying n gives each entry its own time stamp.
        auto add = [&](int n) {
            log.AddEntry(LogTime{1, 2, 3, n}, "0XC0 0X00 ");
            const CEntryRows::Added added = rows.TakeNewEntries(log.EntryCount());
            view.SourcePrepended(added.rows, added.bytes);
        };
        for (int n = 0; n < 50; ++n) add(n);
        QCOMPARE(view.FirstVisibleRow(), 0);  // at the top: the newest entry stays in sight
        // The scroll bar counts in rows, so the value 10 puts row 10 at the top.
        view.verticalScrollBar()->setValue(10);
        const std::string_view shown = rows.RowBytes(10);
        add(50);
        // The row number at the top may change, but the text there must not.
        QCOMPARE(rows.RowBytes(view.FirstVisibleRow()), shown);
    }

    void EditBoxTypesDeletesAndUndoes() {
        CLongTextEdit box;
        box.resize(300, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy edits(&box, &CLongTextEdit::TextEdited);
        box.SetText("from the program");
        // Text set by the program raises no TextEdited; only the user's edits do.
        QCOMPARE(edits.count(), 0);
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&box, "C0 00");
        QCOMPARE(box.Text(), std::string("C0 00"));
        // Five keys, five signals: the first key replaces the whole selection as a single edit,
        // not as a removal and an insertion.
        QCOMPARE(edits.count(), 5);
        // Backspace leaves "C0 0" and Return adds an empty last row with the caret on it. Home and
        // Up bring the caret to the start of the first row, Right puts it behind the C, and Delete
        // takes the 0 after it.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClick(&box, Qt::Key_Home);
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_Right);
        QTest::keyClick(&box, Qt::Key_Delete);
        QCOMPARE(box.Text(), std::string("C 0\n"));
        // Undo goes back one step at a time: this brings back the deleted 0, and the next two take
        // away the line end and restore the character lost to Backspace.
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box.Text(), std::string("C0 0\n"));
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box.Text(), std::string("C0 00"));
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);  // the typing after the first key, as one step
        QCOMPARE(box.Text(), std::string("C"));
        // The first key and the selection it replaced form their own step, so this one brings back
        // the program's text.
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box.Text(), std::string("from the program"));

        QApplication::clipboard()->setText(QStringLiteral("0XC0 0X00 \r\n中"));
        // Sets the caret at the end, wherever the undo steps left it.
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        // The pasted CR LF is kept as it is, not turned into a lone LF.
        QCOMPARE(box.Text(), std::string("from the program0XC0 0X00 \r\n中"));
        // Steps over the three-byte character as a whole; a selection edge inside it would cut the
        // UTF-8 sequence.
        QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);  // CR LF is one step
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\r\n中"));
        // The cut takes the line end and the character but leaves the blank before them.
        QCOMPARE(box.Text(), std::string("from the program0XC0 0X00 "));
    }

    // Each step keeps only the side not in the text, so a paste and the typing
    // joined to it come and go whole, in both directions.
    void EditBoxUndoesAndRedoesWholeSteps() {
        CLongTextEdit box;
        box.resize(300, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy edits(&box, &CLongTextEdit::TextEdited);
        box.SetText("C0 00");
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QApplication::clipboard()->setText(QStringLiteral(" 0X30"));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(&box, " 0X");  // joins the paste's step
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&box, "00");  // over the selection: a step of its own, then joined
        QCOMPARE(box.Text(), std::string("00"));
        struct Step {
            bool undo;
            const char* text;
        };
        const Step steps[] = {
            {true, "0"},  {true, "C0 00 0X30 0X\n"}, {true, "C0 00 0X30 0X"}, {true, "C0 00"},
            {true, "C0 00"},  // nothing left to undo
            {false, "C0 00 0X30 0X"}, {false, "C0 00 0X30 0X\n"}, {true, "C0 00 0X30 0X"},
            {false, "C0 00 0X30 0X\n"}, {false, "0"}, {false, "00"},
            {false, "00"},  // nothing left to redo
        };
        for (const Step& step : steps) {
            step.undo ? box.Undo() : box.Redo();
            QCOMPARE(box.Text(), std::string(step.text));
        }
        QCOMPARE(edits.count(), 1 + 3 + 1 + 2 + 10);  // the paste, the typing, and each step taken
        QApplication::clipboard()->clear();
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);  // nothing to paste, nothing selected
        QCOMPARE(edits.count(), 17);
    }
};

// Adds the factory to the list before main starts. The test object itself is made later, inside
// main, when the QApplication that its widgets and clipboard need already exists.
JRV_REGISTER_TEST(CTextRowsTest);

}  // namespace jrv

#include "text_rows_test.moc"
