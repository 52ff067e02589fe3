// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The toolkit's standard reading of a number box: a whole number, within a range.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace jrv {

class CDialogs;

inline const QString TEXT_NOT_AN_INTEGER = QStringLiteral("请输入一个整数。");
QString IntegerRangeText(int minimum, int maximum);  // "请输入一个 %1 至 %2 之间的整数。"

// Reads `box` into `value`. A text that is no whole number shows "请输入一个整数。"
// and leaves `value` alone; a number outside [minimum, maximum] shows the range
// message and is taken all the same. Either message puts the focus into the box
// and gives false.
// The same check without a box: the message text, empty when the text passes.
QString CheckIntegerText(const QString& text, int minimum, int maximum, int& value);

bool ReadIntegerBox(QLineEdit& box, int minimum, int maximum, int& value, CDialogs& dialogs, QWidget* parent);

}  // namespace jrv
