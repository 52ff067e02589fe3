// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A plain-text edit box for the hexadecimal text of packets, which may be one
// line of fifteen million characters: Qt's text documents lay such a line out
// whole on every keystroke, this box only the rows on screen. The text is kept
// as UTF-8 exactly as typed or pasted.
#pragma once

#include <QBasicTimer>
#include <string>
#include <vector>

#include "ui/text_rows_view.h"

namespace jrv {

class CLongTextEdit : public CTextRowsView {
    Q_OBJECT

public:
    explicit CLongTextEdit(QWidget* parent = nullptr);

    const std::string& Text() const { return text_.Text(); }
    // Text put in by the program: gives no TextEdited and forgets the undo steps.
    void SetText(std::string text);

    // The user's edits; each gives TextEdited.
    void InsertText(std::string_view text);  // replaces the selection
    void DeleteSelection();
    void Cut();
    void Paste();
    void Undo();
    void Redo();

signals:
    // The user changed the text (typing, pasting, deleting, undoing).
    void TextEdited();

protected:
    bool ShowsCaret() const override { return true; }
    void FillContextMenu(QMenu& menu) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // One step of undo or redo. Its one side is in the text, so only its
    // length is kept; only the other side, which the step would put back, is
    // held here (a paste is never kept beside the text it became).
    struct Edit {
        int64_t at;
        int64_t shownLength;      // the bytes [at, at + shownLength) it put in the text
        std::string away;         // what they replaced
        bool shownIsOneLine;      // no line break among them (typing joins such a step)
    };

    void Replace(int64_t from, int64_t to, std::string_view with);
    // Replace without telling: TextEdited is the caller's, once what it held is gone.
    void Record(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied = {});
    void Apply(int64_t from, int64_t to, std::string_view with, const CopiedBytes& copied = {});
    // Takes back a step (undo or redo): gives the step that takes it back again.
    Edit Reverse(Edit edit);
    bool MoveCaret(QKeyEvent* event);
    bool EditByKey(QKeyEvent* event);
    int64_t NextBoundary(int64_t offset) const;
    int64_t PreviousBoundary(int64_t offset) const;
    void RestartBlink();

    CWrappedText text_;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    QBasicTimer blink_;
    qreal goalX_ = -1;  // the column Up and Down aim at
};

}  // namespace jrv
