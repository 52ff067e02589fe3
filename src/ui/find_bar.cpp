// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/find_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ui/qt_text.h"
#include "ui/text_find.h"
#include "ui/text_rows_view.h"

namespace jrv {

CFindBar::CFindBar(CTextRowsView& view, QWidget& scope, QWidget* parent) : QWidget(parent), view_(view) {
    box_ = new QLineEdit(this);
    box_->setObjectName(view.objectName() + QStringLiteral("Find"));
    box_->setPlaceholderText(QStringLiteral("查找（Ctrl+F，F3 下一个，Shift+F3 上一个）"));
    box_->setToolTip(box_->placeholderText());  // a narrow box shows only the start
    box_->setMinimumWidth(box_->fontMetrics().horizontalAdvance(QStringLiteral("中")) * 4);
    box_->setClearButtonEnabled(true);
    // Arrows, not words: in a narrow log the find box and the text filter share one row.
    auto* previous = new QToolButton(this);
    previous->setObjectName(box_->objectName() + QStringLiteral("Previous"));
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(QStringLiteral("上一个（Shift+F3）"));
    auto* next = new QToolButton(this);
    next->setObjectName(box_->objectName() + QStringLiteral("Next"));
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(QStringLiteral("下一个（F3）"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new QLabel(QStringLiteral("查找："), this));
    row->addWidget(box_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    connect(box_, &QLineEdit::returnPressed, this, &CFindBar::FindNext);
    connect(previous, &QToolButton::clicked, this, &CFindBar::FindPrevious);
    connect(next, &QToolButton::clicked, this, &CFindBar::FindNext);

    auto* show = new QAction(&scope);
    show->setShortcut(QKeySequence::Find);
    show->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(show, &QAction::triggered, this, [this] {
        box_->setFocus(Qt::ShortcutFocusReason);
        box_->selectAll();
    });
    scope.addAction(show);
    auto* again = new QAction(&scope);
    again->setShortcut(QKeySequence::FindNext);
    again->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(again, &QAction::triggered, this, &CFindBar::FindNext);
    scope.addAction(again);
    auto* back = new QAction(&scope);
    back->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, this, &CFindBar::FindPrevious);
    scope.addAction(back);
    // Shift+Return only in the box: elsewhere in the scope it may be text.
    auto* backInBox = new QAction(box_);
    backInBox->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    backInBox->setShortcutContext(Qt::WidgetShortcut);
    connect(backInBox, &QAction::triggered, this, &CFindBar::FindPrevious);
    box_->addAction(backInBox);
}

bool CFindBar::FindNext() { return Find(false); }

bool CFindBar::FindPrevious() { return Find(true); }

bool CFindBar::Find(bool backwards) {
    // Searching works on UTF-8, so offsets and lengths count bytes, not characters.
    const std::string needle = ToUtf8(box_->text());
    const CRowSource* source = view_.Source();
    if (needle.empty() || source == nullptr) return false;
    // Backwards starts from the selection's start, so that a match already selected is not the
    // next result; forwards starts from the caret.
    const int64_t found = backwards ? FindBackInRows(*source, needle, view_.SelectionStart())
                                    : FindInRows(*source, needle, view_.CaretOffset());
    // The view's selection stays as it was when nothing matches.
    if (found == NOT_FOUND) return false;
    // The end is exclusive: "时间" is 6 bytes in UTF-8, so a match at 10 selects 10 to 16.
    view_.SelectRange(found, found + static_cast<int64_t>(needle.size()));
    return true;
}

}  // namespace jrv
