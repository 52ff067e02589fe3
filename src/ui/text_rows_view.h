// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A read-only view of a long text that lays out only the rows on screen, so a
// listing line of fifteen million characters or a log of a hundred thousand
// entries scrolls as lightly as a short one. Selection is by character; copy
// and select-all give the exact text, line ends included.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFontMetricsF>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/text_rows.h"

class QMenu;

namespace jrv {

// A run of the text drawn on a background of its own (linked bytes, a fault).
struct TextMark {
    int64_t from = 0;
    int64_t to = 0;
    QColor colour;
};

class CTextRowsView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CTextRowsView(QWidget* parent = nullptr);

    // The source stays with the caller and must outlive the view's use of it.
    void SetSource(CRowSource* source);
    CRowSource* Source() const { return source_; }

    // The source's text was replaced: the selection goes, the scroll position stays where it can.
    void SourceReset();
    // The source put `rows` rows of `bytes` bytes in front of its text (a log's
    // new entry): what the user looks at and has selected stays in place, and a
    // view at the top keeps showing the newest entry.
    void SourcePrepended(int rows, int64_t bytes);
    // The source's text lost its end (a log's oldest entries): the rest keeps its place.
    void SourceTrimmed();

    // Selects [from, to) and scrolls it into view.
    void SelectRange(int64_t from, int64_t to);
    // The caret's (or the selection end's) offset, where a find goes on from.
    int64_t CaretOffset() const { return position_; }
    // Where the selection (or the caret) starts, where a find backwards goes on from.
    int64_t SelectionStart() const { return std::min(anchor_, position_); }
    void ScrollToTop();
    // Scrolls so the offset is on screen; the caret and the selection stay.
    void ScrollToOffset(int64_t offset);

    // Marks drawn under the text, in order (later ones on top), until replaced.
    void SetMarks(std::vector<TextMark> marks);
    const std::vector<TextMark>& Marks() const { return marks_; }

    void SelectAll();
    bool HasSelection() const { return anchor_ != position_; }
    std::string SelectedText() const;
    void Copy() const;
    // Every byte of the shown text.
    std::string AllText() const;

    int WrapColumns() const { return columns_; }
    int FirstVisibleRow() const;

signals:
    void SelectionChanged();
    // A double click at this offset of the text.
    void DoubleClicked(int64_t offset);
    // The caret went elsewhere (a click, a key, a find).
    void CaretMoved(int64_t offset);

protected:
    int64_t Position() const { return position_; }
    int64_t Anchor() const { return anchor_; }
    int64_t SelectionBegin() const { return std::min(anchor_, position_); }
    int64_t SelectionEnd() const { return std::max(anchor_, position_); }
    // Moves the caret; without `keepAnchor` the selection collapses onto it.
    void MoveTo(int64_t offset, bool keepAnchor);
    void EnsureVisible(int64_t offset);
    int64_t OffsetAt(QPoint viewportPoint) const;
    // The caret place in `row` nearest to the viewport's x coordinate.
    int64_t OffsetInRow(int row, qreal x) const;
    qreal XAt(int row, int64_t offset) const;
    QRect CaretRect() const;
    int RowHeight() const;
    int VisibleRows() const;
    void UpdateScrollRange();

    virtual bool ShowsCaret() const { return false; }
    virtual void FillContextMenu(QMenu& menu);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    bool caretVisible_ = false;
    // While set, caret moves give no CaretMoved (an edit moves it: TextEdited tells).
    bool quietCaret_ = false;

private:
    void Rewrap();
    int64_t WordStart(int64_t offset) const;
    int64_t WordEnd(int64_t offset) const;

    CRowSource* source_ = nullptr;
    int columns_ = 80;
    int64_t anchor_ = 0;
    int64_t position_ = 0;
    std::vector<TextMark> marks_;
};

// The form in which a row is drawn: tabs as blanks, other control characters as one blank.
QString DisplayText(std::string_view content);

}  // namespace jrv
