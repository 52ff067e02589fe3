// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The shared look of the editor panels: a compact grid of labels and boxes.
#pragma once

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace jrv {

class CDialogs;

QGridLayout* MakePanelGrid(QWidget* panel);
// A one-line box of the width the panels give their short fields.
void SetShortBoxWidth(QLineEdit& box);
// Everything right of `columns` and below `rows` is free space.
void FinishPanelGrid(QGridLayout& grid, int rows, int columns);

// The "..." button at the right end of a data/path box: a click puts the
// chosen file's full path into the box; a cancel leaves the box alone.
QPushButton* MakeBrowseButton(QWidget* panel, QLineEdit& pathBox, CDialogs& dialogs);

}  // namespace jrv
