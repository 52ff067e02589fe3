// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/fold_toggle.h"

#include <QLayout>
#include <QToolButton>
#include <QWidget>

namespace jrv {

// Builds a checkable arrow button whose toggled signal hides or shows the body and pins or
// releases the column's width. The saved widths live inside the mutable lambda, so each button
// keeps its own pair. The column needs its layout by the first fold, not yet when the button is
// made.
QToolButton* MakeFoldToggle(QWidget& column, QWidget& body, const QString& text, const QString& toolTip) {
    auto* toggle = new QToolButton(&column);
    toggle->setText(text);
    toggle->setToolTip(toolTip);
    toggle->setCheckable(true);
    // Checked before the connect below, so setting the starting state does not run the handler.
    toggle->setChecked(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::DownArrow);
    toggle->setAutoRaise(true);
    // The column's own width rules, taken at the fold and given back at the unfold.
    QObject::connect(toggle, &QToolButton::toggled, &column,
                     [&column, &body, toggle, least = 0, most = QWIDGETSIZE_MAX](bool shown) mutable {
                         body.setVisible(shown);
                         toggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
                         if (shown) {
                             column.setMinimumWidth(least);
                             column.setMaximumWidth(most);
                             return;
                         }
                         // Both limits are saved first, because setFixedWidth() overwrites them.
                         least = column.minimumWidth();
                         most = column.maximumWidth();
                         column.setMinimumWidth(0);
                         // Drops a cached hint, so the width read next leaves out the hidden body.
                         column.layout()->invalidate();
                         column.setFixedWidth(column.sizeHint().width());  // its buttons whole
                     });
    return toggle;
}

}  // namespace jrv
