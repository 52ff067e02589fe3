// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/long_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace jrv {
namespace {

// Undo and redo together hold at most this many steps after an edit, since a step only moves from
// one stack to the other and a new edit empties redo. Steps are counted, not bytes.
constexpr size_t MAX_UNDO_STEPS = 100;

// In UTF-8 the second and later bytes of a character have the top bits 10. 中 is E4 B8 AD: E4 & C0
// gives C0, a start, while B8 and AD give 80.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length is passed along, so a null character inside the text does not cut the result short.
std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The clipboard's plain text as the UTF-8 bytes it came in (text() would hold a
// UTF-16 copy of it as well); plain text without a character set is UTF-8 to Qt.
QByteArray ClipboardUtf8() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr) return {};
    for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
        if (data->hasFormat(format)) return data->data(format);
    }
    return data->text().toUtf8();
}

// Gives back to the system the whole pages of bytes [from, to) of `bytes`,
// which are copied elsewhere and read no more; they would read as zeros. Only
// a copy no one else holds is touched. Returns where the next call goes on.
size_t ReleasePages(QByteArray& bytes, size_t from, size_t to) {
#ifdef __linux__
    if (!bytes.isDetached()) return to;
    static const auto PAGE = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t first = (start + from + PAGE - 1) / PAGE * PAGE;
    const uintptr_t last = (start + to) / PAGE * PAGE;
    if (last <= first) return from;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return last - start;
#else
    (void)bytes;
    (void)from;
    return to;
#endif
}

}  // namespace

CLongTextEdit::CLongTextEdit(QWidget* parent) : CTextRowsView(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Done in the body because text_ is constructed only after the base class.
    SetSource(&text_);
}

void CLongTextEdit::SetText(std::string text) {
    text_.SetText(std::move(text));
    // Recorded steps hold byte offsets into the old text and would not fit the new one.
    undo_.clear();
    redo_.clear();
    SourceReset();
}

void CLongTextEdit::Apply(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied) {
    text_.Replace(from, to, with, copied);
    UpdateScrollRange();
    quietCaret_ = true;
    MoveTo(from + static_cast<int64_t>(with.size()), false);
    quietCaret_ = false;
    EnsureVisible(Position());
    goalX_ = -1;
    RestartBlink();
}

void CLongTextEdit::Record(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied) {
    const bool oneLine = with.find('\n') == std::string_view::npos;
    const bool removes = to > from;
    // Typing one character after another is undone as one step.
    const bool typing = !removes && with.size() <= 4 && oneLine;
    if (typing && !undo_.empty() && undo_.back().away.empty() &&
        undo_.back().at + undo_.back().shownLength == from && undo_.back().shownIsOneLine) {
        undo_.back().shownLength += static_cast<int64_t>(with.size());
    } else {
        undo_.push_back({from, static_cast<int64_t>(with.size()),
                         text_.Text().substr(static_cast<size_t>(from), static_cast<size_t>(to - from)), oneLine});
        if (undo_.size() > MAX_UNDO_STEPS) undo_.erase(undo_.begin());
    }
    redo_.clear();
    Apply(from, to, with, copied);
}

void CLongTextEdit::Replace(int64_t from, int64_t to, std::string_view with) {
    if (from == to && with.empty()) return;
    Record(from, to, with);
    emit TextEdited();
}

CLongTextEdit::Edit CLongTextEdit::Reverse(Edit edit) {
    const int64_t end = edit.at + edit.shownLength;
    Edit back{edit.at, static_cast<int64_t>(edit.away.size()),
              text_.Text().substr(static_cast<size_t>(edit.at), static_cast<size_t>(edit.shownLength)),
              edit.away.find('\n') == std::string::npos};
    Apply(edit.at, end, edit.away);
    return back;
}

void CLongTextEdit::InsertText(std::string_view text) { Replace(SelectionBegin(), SelectionEnd(), text); }

void CLongTextEdit::DeleteSelection() {
    if (HasSelection()) Replace(SelectionBegin(), SelectionEnd(), {});
}

void CLongTextEdit::Cut() {
    if (!HasSelection()) return;
    // Copy needs the selection, which the deletion removes.
    Copy();
    DeleteSelection();
}

void CLongTextEdit::Paste() {
    {
        // The clipboard's bytes, never a UTF-16 copy; what of them is in the
        // text already is given back as the rest goes in, and they are gone
        // before the text is analysed.
        QByteArray utf8 = ClipboardUtf8();
        if (utf8.isEmpty() && !HasSelection()) return;
        size_t released = 0;
        Record(SelectionBegin(), SelectionEnd(), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
               [&](size_t copied) { released = ReleasePages(utf8, released, copied); });
    }
    emit TextEdited();
}

void CLongTextEdit::Undo() {
    if (undo_.empty()) return;
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(Reverse(std::move(edit)));
    emit TextEdited();
}

void CLongTextEdit::Redo() {
    if (redo_.empty()) return;
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(Reverse(std::move(edit)));
    emit TextEdited();
}

// Offset just after the character that starts here, at most the text size. CR LF counts as one
// character, so from a CR at 1 the result is 3; from 中 at 0 it is also 3.
int64_t CLongTextEdit::NextBoundary(int64_t offset) const {
    const std::string& text = text_.Text();
    const auto size = static_cast<int64_t>(text.size());
    if (offset >= size) return size;
    if (text[offset] == '\r' && offset + 1 < size && text[offset + 1] == '\n') return offset + 2;
    ++offset;
    while (offset < size && IsContinuationByte(text[offset])) ++offset;
    return offset;
}

// The same steps backwards: from 3, behind a CR LF at 1 and 2, the result is 1. The start of the
// text gives 0.
int64_t CLongTextEdit::PreviousBoundary(int64_t offset) const {
    const std::string& text = text_.Text();
    if (offset <= 0) return 0;
    if (text[offset - 1] == '\n' && offset >= 2 && text[offset - 2] == '\r') return offset - 2;
    --offset;
    while (offset > 0 && IsContinuationByte(text[offset])) --offset;
    return offset;
}

bool CLongTextEdit::MoveCaret(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    // Each row pairs a move with its selecting form. Both run the same case below, and only the
    // last argument of MoveTo differs.
    static const Move MOVES[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
    };
    for (const Move& move : MOVES) {
        const bool select = event->matches(move.select);
        if (!select && !event->matches(move.move)) continue;
        const int row = text_.RowAt(Position());
        // The x is taken at the first vertical move and kept for those that follow, so going down
        // through a short row into a long one returns to the starting column. Other moves drop it.
        if (goalX_ < 0) goalX_ = XAt(row, Position());
        int64_t target = Position();
        bool keepGoal = false;
        switch (move.move) {
            case QKeySequence::MoveToNextChar:
                target = NextBoundary(Position());
                break;
            case QKeySequence::MoveToPreviousChar:
                target = PreviousBoundary(Position());
                break;
            case QKeySequence::MoveToNextLine:
            case QKeySequence::MoveToPreviousLine:
            case QKeySequence::MoveToNextPage:
            case QKeySequence::MoveToPreviousPage: {
                const bool page = move.move == QKeySequence::MoveToNextPage || move.move == QKeySequence::MoveToPreviousPage;
                const bool down = move.move == QKeySequence::MoveToNextLine || move.move == QKeySequence::MoveToNextPage;
                const int step = page ? VisibleRows() : 1;
                target = OffsetInRow(row + (down ? step : -step), goalX_);
                // The view scrolls by as many rows as the caret jumps, so the caret keeps its
                // height on screen where the scroll range allows.
                if (page) verticalScrollBar()->setValue(verticalScrollBar()->value() + (down ? step : -step));
                keepGoal = true;
                break;
            }
            case QKeySequence::MoveToStartOfLine:
                target = text_.RowStart(row);
                break;
            case QKeySequence::MoveToEndOfLine:
                target = text_.RowStart(row) + static_cast<int64_t>(RowContent(text_.RowBytes(row)).size());
                break;
            case QKeySequence::MoveToStartOfDocument:
                target = 0;
                break;
            case QKeySequence::MoveToEndOfDocument:
                target = text_.TextSize();
                break;
            default:
                break;
        }
        // An arrow on a selection without Shift ends at the selection's edge.
        if (!select && HasSelection() && move.move == QKeySequence::MoveToNextChar) target = SelectionEnd();
        if (!select && HasSelection() && move.move == QKeySequence::MoveToPreviousChar) target = SelectionBegin();
        MoveTo(target, select);
        EnsureVisible(Position());
        if (!keepGoal) goalX_ = -1;
        RestartBlink();
        return true;
    }
    return false;
}

// A recognised key gives true even if it changed nothing, such as Undo without steps. The standard
// sequences are tested before the bare Backspace key, because Alt+Backspace is Undo on Windows.
bool CLongTextEdit::EditByKey(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        InsertText("\n");
    } else if (event->key() == Qt::Key_Backspace) {
        if (HasSelection())
            DeleteSelection();
        else
            Replace(PreviousBoundary(Position()), Position(), {});
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection())
            DeleteSelection();
        else
            Replace(Position(), NextBoundary(Position()), {});
    } else {
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // Shortcuts with Ctrl or Meta, and control characters such as Tab, are no text to insert
        // and are left to the base view.
        if (typed.isEmpty() || command || !typed.at(0).isPrint()) return false;
        InsertText(ToUtf8(typed));
    }
    return true;
}

void CLongTextEdit::keyPressEvent(QKeyEvent* event) {
    if (MoveCaret(event) || EditByKey(event)) {
        event->accept();
        return;
    }
    CTextRowsView::keyPressEvent(event);
}

void CLongTextEdit::mousePressEvent(QMouseEvent* event) {
    CTextRowsView::mousePressEvent(event);
    goalX_ = -1;
    RestartBlink();
}

void CLongTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only finished text goes in; a string still being composed is not stored.
    if (!event->commitString().isEmpty()) InsertText(ToUtf8(event->commitString()));
    event->accept();
}

QVariant CLongTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            // CaretRect is in viewport coordinates while Qt wants those of the widget, so the
            // viewport's position is added.
            return CaretRect().translated(viewport()->pos());
        default:
            return CTextRowsView::inputMethodQuery(query);
    }
}

void CLongTextEdit::RestartBlink() {
    caretVisible_ = true;
    // The flash time covers one shown and one hidden phase, so 1000 ms gives a toggle every 500.
    // With zero or less the timer stays off and the caret is shown steadily.
    const int period = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && period > 0)
        blink_.start(period, this);
    else
        blink_.stop();
    viewport()->update();
}

void CLongTextEdit::focusInEvent(QFocusEvent* event) {
    CTextRowsView::focusInEvent(event);
    RestartBlink();
}

void CLongTextEdit::focusOutEvent(QFocusEvent* event) {
    CTextRowsView::focusOutEvent(event);
    blink_.stop();
    caretVisible_ = false;
    viewport()->update();
}

void CLongTextEdit::timerEvent(QTimerEvent* event) {
    // Timers other than the caret's belong to the base class and are passed on.
    if (event->timerId() != blink_.timerId()) {
        CTextRowsView::timerEvent(event);
        return;
    }
    caretVisible_ = !caretVisible_;
    // A toggle redraws just the caret's rectangle, not the rows.
    viewport()->update(CaretRect());
}

void CLongTextEdit::FillContextMenu(QMenu& menu) {
    menu.addAction(QStringLiteral("撤消(&U)"), this, &CLongTextEdit::Undo)->setEnabled(!undo_.empty());
    menu.addAction(QStringLiteral("重做(&R)"), this, &CLongTextEdit::Redo)->setEnabled(!redo_.empty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("剪切(&T)"), this, &CLongTextEdit::Cut)->setEnabled(HasSelection());
    menu.addAction(QStringLiteral("复制(&C)"), this, &CLongTextEdit::Copy)->setEnabled(HasSelection());
    const QMimeData* pasted = QApplication::clipboard()->mimeData();
    menu.addAction(QStringLiteral("粘贴(&P)"), this, &CLongTextEdit::Paste)->setEnabled(pasted != nullptr && pasted->hasText());
    menu.addAction(QStringLiteral("删除(&D)"), this, &CLongTextEdit::DeleteSelection)->setEnabled(HasSelection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("全选(&A)"), this, &CTextRowsView::SelectAll);
}

}  // namespace jrv
