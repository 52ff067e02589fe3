// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The button that folds a part of a side column away and back (使用说明,
// 消息集): folded, the column narrows to what its other controls need;
// unfolded, it takes the width rules it had again. It starts unfolded, and
// the state is the window's alone: nothing keeps it.
#pragma once

class QString;
class QToolButton;
class QWidget;

namespace jrv {

QToolButton* MakeFoldToggle(QWidget& column, QWidget& body, const QString& text, const QString& toolTip);

}  // namespace jrv
