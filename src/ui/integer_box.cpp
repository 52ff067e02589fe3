// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/integer_box.h"

#include <QLineEdit>
#include <climits>

#include "ui/dialogs.h"

namespace jrv {

// Checks typed text against a range, with an empty message meaning success; ReadIntegerBox shows
// any other message and selects the text for retyping.
QString IntegerRangeText(int minimum, int maximum) {
    return QStringLiteral("请输入一个 %1 至 %2 之间的整数。").arg(minimum).arg(maximum);
}

QString CheckIntegerText(const QString& text, int minimum, int maximum, int& value) {
    bool whole = false;
    // Parsed in 64 bits, so 3000000000 still gets the range message.
    const qlonglong number = text.trimmed().toLongLong(&whole, 10);
    QString problem;
    if (!whole)
        problem = TEXT_NOT_AN_INTEGER;
    else if (number < minimum || number > maximum)
        problem = IntegerRangeText(minimum, maximum);
    // Stored even when out of range: with 0 to 100, "200" gives a message and value 200. A number
    // no int can hold leaves value alone.
    if (whole && number >= INT_MIN && number <= INT_MAX) value = static_cast<int>(number);
    return problem;
}

bool ReadIntegerBox(QLineEdit& box, int minimum, int maximum, int& value, CDialogs& dialogs, QWidget* parent) {
    const QString problem = CheckIntegerText(box.text(), minimum, maximum, value);
    if (problem.isEmpty()) return true;
    dialogs.ShowMessage(parent, QString::fromUtf16(APP_NAME), problem);
    box.setFocus();
    box.selectAll();
    return false;
}

}  // namespace jrv
