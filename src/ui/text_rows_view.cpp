// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/text_rows_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <algorithm>

namespace jrv {
namespace {

// The painting, XAt and OffsetInRow all start a row's text at this x, so a click lands on the
// glyph drawn there; Rewrap takes it off both sides.
constexpr int MARGIN = 4;
// Rewrap keeps this width free, so that the caret still fits after the last character of a full
// row.
constexpr int CARET_WIDTH = 1;

// Tests single bytes, which is enough for UTF-8: every byte of a longer sequence is 0x80 or above
// and cannot match.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The fixed-width font, its Chinese taken from the face the window already
// shows Chinese in: a second face of a CJK font would read megabytes more of
// its file for the same characters.
QFont FixedFontSharingChinese(const QFont& windowFont) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // By the families they resolve to: a generic name such as "Monospace" in a
    // list of families is taken as it is, not as the fixed-width font it stands for.
    const QString latin = QFontInfo(fixed).family();
    // QRawFont gives the face really used for Chinese. When it is empty or the same as the fixed
    // font's, the fixed font stays as it is.
    const QString chinese = QRawFont::fromFont(windowFont, QFontDatabase::SimplifiedChinese).familyName();
    if (!chinese.isEmpty() && chinese != latin) fixed.setFamilies({latin, chinese});
    return fixed;
}

}  // namespace

// A tab becomes TAB_COLUMNS blanks wherever it stands, not a jump to a tab stop, so a piece of a
// row can be measured without knowing its column. Other control bytes become one blank each,
// matching ColumnsOf: "a\tb" shows as 1 + 4 + 1 = 6 columns.
QString DisplayText(std::string_view content) {
    // The cast matters where char is signed: the bytes of a Chinese character would be negative
    // there, and so count as control bytes.
    const bool plain = std::none_of(content.begin(), content.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (plain) return QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()));
    std::string shown;
    shown.reserve(content.size() + 8);
    for (const char c : content) {
        if (c == '\t')
            shown.append(TAB_COLUMNS, ' ');
        else if (static_cast<unsigned char>(c) < 0x20)
            shown.push_back(' ');
        else
            shown.push_back(c);
    }
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

CTextRowsView::CTextRowsView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(FixedFontSharingChinese(font()));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // a bar that comes and goes would change the wrap width
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

// The source is kept as a plain pointer and never deleted here, so it has to outlive its use by
// the view.
void CTextRowsView::SetSource(CRowSource* source) {
    source_ = source;
    anchor_ = position_ = 0;
    // Needed besides the view's own Rewrap, which returns early when the width has not changed and
    // would leave a new source wrapped at its former width.
    if (source_) source_->Rewrap(columns_);
    Rewrap();
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// For a source whose text was replaced: old offsets mean nothing in it, so caret and anchor go to
// 0. The scroll position is not reset, only clamped by the new range.
void CTextRowsView::SourceReset() {
    const bool hadSelection = HasSelection();
    anchor_ = position_ = 0;
    UpdateScrollRange();
    viewport()->update();
    if (hadSelection) emit SelectionChanged();
}

// To be called after the source has taken the new text in, since the scroll range is read from it;
// `rows` and `bytes` are what CEntryRows::TakeNewEntries returns.
void CTextRowsView::SourcePrepended(int rows, int64_t bytes) {
    const int value = verticalScrollBar()->value();
    anchor_ += bytes;
    position_ += bytes;
    UpdateScrollRange();
    // A view scrolled down keeps showing the same text: with 3 rows added, top row 10 becomes 13.
    // A view at the very top stays there and shows the new rows. The range has to grow first, as
    // setValue clamps to it.
    if (value > 0) verticalScrollBar()->setValue(value + rows);
    viewport()->update();
}

// For text dropped from the end, as CEntryRows::DropOldest does: the offsets before the cut still
// hold, so clamping to the new size is all the selection needs.
void CTextRowsView::SourceTrimmed() {
    const int64_t size = source_ ? source_->TextSize() : 0;
    const bool hadSelection = HasSelection();
    anchor_ = std::min(anchor_, size);
    position_ = std::min(position_, size);
    UpdateScrollRange();
    viewport()->update();
    if (hadSelection != HasSelection()) emit SelectionChanged();
}

void CTextRowsView::SelectRange(int64_t from, int64_t to) {
    MoveTo(from, false);
    MoveTo(to, true);
    // The start is brought into view last, so it wins when the range is taller than the view.
    EnsureVisible(to);
    EnsureVisible(from);
}

void CTextRowsView::ScrollToTop() { verticalScrollBar()->setValue(0); }

void CTextRowsView::ScrollToOffset(int64_t offset) { EnsureVisible(offset); }

void CTextRowsView::SetMarks(std::vector<TextMark> marks) {
    marks_ = std::move(marks);
    viewport()->update();
}

// At least 1, because other methods divide by it.
int CTextRowsView::RowHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

// Counts whole rows only, and at least one even in a viewport lower than a row, so that a page
// step always moves.
int CTextRowsView::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight()); }

// The scroll bar counts in rows, not pixels, and is the one place where the scroll position is
// kept.
int CTextRowsView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

void CTextRowsView::UpdateScrollRange() {
    const int rows = source_ ? source_->RowCount() : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(VisibleRows());
    bar->setSingleStep(1);
    // The last row stops at the bottom edge: 100 rows with 30 visible give a maximum of 70. Qt
    // pulls the current value into the new range by itself.
    bar->setRange(0, std::max(0, rows - VisibleRows()));
}

// Fits the column count to the viewport and keeps the text at the top in place. With digits 8
// pixels wide, a viewport of 809 leaves 809 - 8 - 1 = 800 pixels, so 100 columns.
void CTextRowsView::Rewrap() {
    const qreal digit = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    const int usable = viewport()->width() - 2 * MARGIN - CARET_WIDTH;
    // A viewport not yet laid out can make `usable` negative; the lower bound covers that, and the
    // 1.0 prevents a division by zero.
    const int columns = std::max(MIN_WRAP_COLUMNS, static_cast<int>(usable / std::max<qreal>(digit, 1.0)));
    // Most steps of a slow resize end here, without wrapping a long text again.
    if (columns == columns_) return;
    columns_ = columns;
    // The width is stored even without a source, since SetSource wraps the next one with it.
    if (!source_) return;
    // Remembered as a byte offset and before the source rewraps, because row numbers change with
    // the width and offsets do not.
    const int64_t topOffset = source_->RowCount() > 0 ? source_->RowStart(FirstVisibleRow()) : 0;
    source_->Rewrap(columns_);
    UpdateScrollRange();
    verticalScrollBar()->setValue(source_->RowAt(topOffset));
}

// Sets both ends directly instead of through MoveTo, so no CaretMoved is emitted; the view does
// not scroll either.
void CTextRowsView::SelectAll() {
    if (!source_) return;
    anchor_ = 0;
    position_ = source_->TextSize();
    viewport()->update();
    emit SelectionChanged();
}

std::string CTextRowsView::SelectedText() const {
    return source_ ? source_->TextBetween(SelectionBegin(), SelectionEnd()) : std::string();
}

std::string CTextRowsView::AllText() const { return source_ ? source_->TextBetween(0, source_->TextSize()) : std::string(); }

void CTextRowsView::Copy() const {
    // With nothing selected, the clipboard keeps what it holds.
    if (!HasSelection()) return;
    // Handed over as UTF-8, as it is kept: a long selection is not held in UTF-16 too.
    QByteArray text;
    {
        // The inner block frees this string before the clipboard is touched, so the selection is
        // not held twice for longer than the copy takes.
        const std::string selected = SelectedText();
        text = QByteArray(selected.data(), static_cast<qsizetype>(selected.size()));
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), text);
    // The clipboard takes ownership of `data`, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// Clicks, drags and SelectRange all move the caret through here. With `keepAnchor` the selection
// stretches from the old anchor; without it, it collapses to `offset`. It does not scroll; that is
// left to EnsureVisible.
void CTextRowsView::MoveTo(int64_t offset, bool keepAnchor) {
    if (!source_) return;
    offset = std::clamp<int64_t>(offset, 0, source_->TextSize());
    const bool selectionBefore = HasSelection();
    const int64_t anchorBefore = anchor_;
    const int64_t positionBefore = position_;
    position_ = offset;
    if (!keepAnchor) anchor_ = offset;
    viewport()->update();
    // Both ends are already set when the signals go out, so a slot reads the new selection.
    // `quietCaret_` mutes this signal but not SelectionChanged.
    if (position_ != positionBefore && !quietCaret_) emit CaretMoved(position_);
    // Also true when a selection has just collapsed. Moving a bare caret changes both ends but
    // emits no SelectionChanged.
    if ((selectionBefore || HasSelection()) && (anchor_ != anchorBefore || position_ != positionBefore))
        emit SelectionChanged();
}

// Scrolls by the least needed: with top row 10 and 20 rows visible, row 12 moves nothing and row
// 35 gives 35 - 20 + 1 = 16, which puts it last.
void CTextRowsView::EnsureVisible(int64_t offset) {
    if (!source_) return;
    const int row = source_->RowAt(offset);
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + VisibleRows())
        bar->setValue(row - VisibleRows() + 1);
}

// Needs a source and a valid row, which the caller checks. An offset within the line end gives the
// x just after the last visible character.
qreal CTextRowsView::XAt(int row, int64_t offset) const {
    const std::string_view content = RowContent(source_->RowBytes(row));
    const auto inRow = static_cast<size_t>(std::clamp<int64_t>(offset - source_->RowStart(row), 0,
                                                               static_cast<int64_t>(content.size())));
    return MARGIN + QFontMetricsF(font()).horizontalAdvance(DisplayText(content.substr(0, inRow)));
}

int64_t CTextRowsView::OffsetAt(QPoint point) const {
    if (!source_ || source_->RowCount() == 0) return 0;
    const int height = RowHeight();
    // Division rounds towards zero, so points above the viewport are rounded up by hand: with rows
    // 18 high, y = -1 gives row -1 and y = -19 gives -2, where plain division would give 0 and -1.
    const int rowsDown = point.y() >= 0 ? point.y() / height : -((-point.y() + height - 1) / height);
    return OffsetInRow(FirstVisibleRow() + rowsDown, point.x());
}

// Walks whole UTF-8 sequences, so the result never falls inside a character. Rows out of range are
// clamped, which lets a drag go beyond the text, and an x past the end gives the offset before the
// line end.
int64_t CTextRowsView::OffsetInRow(int row, qreal x) const {
    if (!source_ || source_->RowCount() == 0) return 0;
    row = std::clamp(row, 0, source_->RowCount() - 1);
    const std::string_view content = RowContent(source_->RowBytes(row));
    const QFontMetricsF metrics(font());
    qreal left = MARGIN;
    size_t i = 0;
    while (i < content.size()) {
        // Keeps a sequence cut short at the end of the row from carrying `i` past the content.
        const size_t length = std::min<size_t>(SequenceLength(static_cast<unsigned char>(content[i])), content.size() - i);
        const qreal width = metrics.horizontalAdvance(DisplayText(content.substr(i, length)));
        // The nearer side of the character wins: for a first character 8 wide, starting at 4, x =
        // 7 gives offset 0 and x = 9 gives offset 1.
        if (x < left + width / 2) break;
        left += width;
        i += length;
    }
    return source_->RowStart(row) + static_cast<int64_t>(i);
}

// In viewport coordinates, so y lies outside the viewport when the caret's row is scrolled away.
QRect CTextRowsView::CaretRect() const {
    if (!source_ || source_->RowCount() == 0) return {};
    const int row = source_->RowAt(position_);
    const int y = (row - FirstVisibleRow()) * RowHeight();
    return QRect(static_cast<int>(XAt(row, position_)), y, CARET_WIDTH, RowHeight());
}

void CTextRowsView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!source_) return;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    const QColor textColour = palette().color(group, QPalette::Text);
    const QFontMetricsF metrics(font());
    const int height = RowHeight();
    const int first = FirstVisibleRow();
    // The 2 extra rows cover the one cut off at the bottom: 100 pixels at 18 per row hold 5 whole
    // rows and part of a sixth.
    const int last = std::min(source_->RowCount(), first + viewport()->height() / height + 2);
    const int64_t selectionBegin = SelectionBegin();
    const int64_t selectionEnd = SelectionEnd();
    painter.setFont(font());

    for (int row = first; row < last; ++row) {
        const int y = (row - first) * height;
        // This view holds only until the next RowBytes call, so nothing in the loop may fetch a
        // row again. XAt does, which is why `band` measures `content` itself.
        const std::string_view bytes = source_->RowBytes(row);
        const std::string_view content = RowContent(bytes);
        const int64_t start = source_->RowStart(row);
        const QString text = DisplayText(content);
        const QPointF baseline(MARGIN, y + metrics.ascent());
        const int64_t end = start + static_cast<int64_t>(bytes.size());
        // The band of [from, to) within this row; the line end counts as one blank.
        auto band = [&](int64_t from, int64_t to) {
            const auto a = static_cast<size_t>(std::max(from, start) - start);
            // Callers first check that the range overlaps the row; otherwise this could go
            // negative before the cast. For "abc\n" at 100 and the range [102, 110), a is 2 and b
            // is 4, so the band covers "c" and one blank.
            const auto b = static_cast<size_t>(std::min(to, end) - start);
            const qreal x1 = MARGIN + metrics.horizontalAdvance(DisplayText(content.substr(0, std::min(a, content.size()))));
            qreal x2 = MARGIN + metrics.horizontalAdvance(DisplayText(content.substr(0, std::min(b, content.size()))));
            if (b > content.size()) x2 += metrics.horizontalAdvance(QLatin1Char(' '));
            return QRectF(x1, y, x2 - x1, height);
        };
        for (const TextMark& mark : marks_) {
            // Marks go under the text, and a later mark paints over an earlier one.
            if (mark.from < mark.to && mark.to > start && mark.from < end) painter.fillRect(band(mark.from, mark.to), mark.colour);
        }

        painter.setPen(textColour);
        painter.drawText(baseline, text);

        if (selectionBegin >= selectionEnd || selectionEnd <= start || selectionBegin >= end) continue;
        const QRectF selected = band(selectionBegin, selectionEnd);
        painter.fillRect(selected, palette().brush(group, QPalette::Highlight));
        // The whole row is drawn again at the same baseline but clipped to the band, so glyphs
        // stay exactly in place and only their colour changes. Restoring drops the clip before the
        // next row.
        painter.save();
        painter.setClipRect(selected);
        painter.setPen(palette().color(group, QPalette::HighlightedText));
        painter.drawText(baseline, text);
        painter.restore();
    }
    if (ShowsCaret() && caretVisible_ && hasFocus()) painter.fillRect(CaretRect(), textColour);
}

void CTextRowsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Rewrap();
    // Rewrap returns early when only the height changed, yet the number of visible rows is then
    // different.
    UpdateScrollRange();
}

void CTextRowsView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Rewrap never arrives at 0 itself, as it yields at least MIN_WRAP_COLUMNS, so its
        // comparison is sure to fail.
        columns_ = 0;  // force a new wrap for the new glyph width
        Rewrap();
        UpdateScrollRange();
    }
    // Done for every kind of change, since the colours also depend on the palette and on whether
    // the view is enabled.
    viewport()->update();
}

// The arrow and page keys scroll the view and leave the caret where it is. Keys not handled go to
// the base class, which then decides about accepting the event.
void CTextRowsView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home && event->modifiers() & Qt::ControlModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End && event->modifiers() & Qt::ControlModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CTextRowsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    MoveTo(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void CTextRowsView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // The scrolling comes before OffsetAt, which reads the scroll position, so the selection
    // reaches the row just revealed. It moves one row per mouse event.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    MoveTo(OffsetAt(point), true);
}

void CTextRowsView::mouseDoubleClickEvent(QMouseEvent* event) {
    // WordStart and WordEnd use the source unchecked, so this test guards them too.
    if (event->button() != Qt::LeftButton || !source_) return;
    const int64_t offset = OffsetAt(event->position().toPoint());
    MoveTo(WordStart(offset), false);
    MoveTo(WordEnd(offset), true);
    // Emitted last, so a slot finds the word already selected.
    emit DoubleClicked(offset);
}

// Goes back to the nearest blank or the start of the row, so a word broken over two rows is taken
// only as far as its part in this row.
int64_t CTextRowsView::WordStart(int64_t offset) const {
    const int row = source_->RowAt(offset);
    const std::string_view content = RowContent(source_->RowBytes(row));
    auto i = static_cast<size_t>(std::clamp<int64_t>(offset - source_->RowStart(row), 0, static_cast<int64_t>(content.size())));
    while (i > 0 && !IsBlank(content[i - 1])) --i;
    return source_->RowStart(row) + static_cast<int64_t>(i);
}

// With WordStart on "ab cd": offset 4 gives [3, 5), "cd"; offset 2, on the blank, gives [0, 2),
// the word before it.
int64_t CTextRowsView::WordEnd(int64_t offset) const {
    const int row = source_->RowAt(offset);
    const std::string_view content = RowContent(source_->RowBytes(row));
    auto i = static_cast<size_t>(std::clamp<int64_t>(offset - source_->RowStart(row), 0, static_cast<int64_t>(content.size())));
    while (i < content.size() && !IsBlank(content[i])) ++i;
    return source_->RowStart(row) + static_cast<int64_t>(i);
}

void CTextRowsView::FillContextMenu(QMenu& menu) {
    QAction* copy = menu.addAction(QStringLiteral("复制(&C)"), this, &CTextRowsView::Copy);
    // Decided once, while filling; contextMenuEvent builds a new menu each time, so the state is
    // current.
    copy->setEnabled(HasSelection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("全选(&A)"), this, &CTextRowsView::SelectAll);
}

void CTextRowsView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    FillContextMenu(menu);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

}  // namespace jrv
