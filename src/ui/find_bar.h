// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A find box for one text view: Ctrl+F anywhere in `scope` shows it and puts
// the caret in it; Return or F3 selects the next match, Shift+Return or
// Shift+F3 the previous one.
#pragma once

#include <QWidget>

class QLineEdit;

namespace jrv {

class CTextRowsView;

class CFindBar : public QWidget {
    Q_OBJECT

public:
    CFindBar(CTextRowsView& view, QWidget& scope, QWidget* parent = nullptr);

    // Selects the next match after the caret; false when there is none.
    bool FindNext();
    // Selects the last match before the selection; false when there is none.
    bool FindPrevious();
    QLineEdit* Box() const { return box_; }

private:
    bool Find(bool backwards);

    CTextRowsView& view_;
    QLineEdit* box_ = nullptr;
};

}  // namespace jrv
