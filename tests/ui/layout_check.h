// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a page's layout must never do at a window size: controls overlapping
// one another or sticking out of their parent, and a label or button cut
// (narrower than it asks for) without a tooltip that tells its whole text.
// Read from the widgets' geometry, not from pixels.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace jrv {

namespace layout_check {

// Controls whose children are their own business.
inline bool IsLeaf(const QWidget& widget) {
    return qobject_cast<const QAbstractScrollArea*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QTabBar*>(&widget) ||
           qobject_cast<const QProgressBar*>(&widget) || qobject_cast<const QMenuBar*>(&widget) ||
           qobject_cast<const QLabel*>(&widget);
}

inline QString NameOf(const QWidget& widget) {
    const QString text = qobject_cast<const QLabel*>(&widget)            ? qobject_cast<const QLabel*>(&widget)->text()
                         : qobject_cast<const QAbstractButton*>(&widget) ? qobject_cast<const QAbstractButton*>(&widget)->text()
                                                                         : QString();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName(), text.left(20));
}

inline bool Cut(const QWidget& widget) {
    if (!widget.toolTip().isEmpty()) return false;
    const QSize hint = widget.sizeHint();
    if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap())
        return label->heightForWidth(label->width()) > label->height();
    if (!qobject_cast<const QLabel*>(&widget) && !qobject_cast<const QAbstractButton*>(&widget)) return false;
    return widget.width() < hint.width();
}

inline void Check(const QWidget& parent, QStringList& faults) {
    QList<const QWidget*> shown;
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(&parent)) shown.append(widget);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QWidget& a = *shown[i];
        if (!parent.rect().contains(a.geometry()))
            faults << QStringLiteral("%1 sticks out of %2").arg(NameOf(a), NameOf(parent));
        if (Cut(a)) faults << QStringLiteral("%1 is cut: %2 < %3").arg(NameOf(a)).arg(a.width()).arg(a.sizeHint().width());
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (a.geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(NameOf(a), NameOf(*shown[j]));
        if (!IsLeaf(a)) Check(a, faults);
    }
}

}  // namespace layout_check

// Lets the layouts finish what a change began: a pass may post further layout
// requests (a nested layout sized by its parent's pass). Done when a pass moved
// nothing.
inline void SettleLayouts(const QWidget& window) {
    QList<QRect> before;
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QRect> now;
        for (const QWidget* widget : window.findChildren<const QWidget*>()) now << widget->geometry();
        if (now == before) return;
        before = std::move(now);
    }
}

inline QStringList LayoutFaults(const QWidget& page) {
    QStringList faults;
    layout_check::Check(page, faults);
    return faults;
}

}  // namespace jrv
