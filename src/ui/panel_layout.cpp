// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/panel_layout.h"

#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialogs.h"

namespace jrv {

QGridLayout* MakePanelGrid(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    return grid;
}

void SetShortBoxWidth(QLineEdit& box) {
    // Measured in digits of the box's own font, so the width follows the font size; as a minimum
    // it still lets the layout widen the box.
    box.setMinimumWidth(box.fontMetrics().horizontalAdvance(QLatin1Char('0')) * 26);
}

void FinishPanelGrid(QGridLayout& grid, int rows, int columns) {
    // Grid positions count from 0: with two columns in use, index 2 is the first empty one.
    grid.setColumnStretch(columns, 1);
    grid.setRowStretch(rows, 1);
}

QPushButton* MakeBrowseButton(QWidget* panel, QLineEdit& pathBox, CDialogs& dialogs) {
    auto* button = new QPushButton(QStringLiteral("..."), panel);
    button->setObjectName(QStringLiteral("browse"));
    button->setToolTip(QStringLiteral("选择文件"));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 12);
    QObject::connect(button, &QPushButton::clicked, panel, [panel, &pathBox, &dialogs] {
        const QString path = dialogs.ChooseOpenFile(panel);
        if (!path.isEmpty()) pathBox.setText(QDir::toNativeSeparators(path));
    });
    return button;
}

}  // namespace jrv
