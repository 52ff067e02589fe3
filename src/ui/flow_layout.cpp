// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace jrv {

CFlowLayout::CFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

CFlowLayout::~CFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CFlowLayout::addItem(QLayoutItem* item) { items_.append({item, 0}); }

void CFlowLayout::AddWidget(QWidget* widget, int stretch) {
    addChildWidget(widget);
    items_.append({new QWidgetItem(widget), stretch});
    invalidate();
}

void CFlowLayout::AddLayout(QLayout* layout, int stretch) {
    addChildLayout(layout);
    items_.append({layout, stretch});
    invalidate();
}

QLayoutItem* CFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* CFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index).item;
    invalidate();
    return item;
}

QSize CFlowLayout::minimumSize() const {
    QSize size;
    for (const Entry& entry : items_)
        if (!entry.item->isEmpty()) size = size.expandedTo(entry.item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CFlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const Entry& entry : items_) {
        if (entry.item->isEmpty()) continue;
        width += entry.item->sizeHint().width() + (width > 0 ? spacing_ : 0);  // room to show each whole
        height = std::max(height, entry.item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void CFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

namespace {

// The width an item needs on a row: a stretched one takes its minimum and grows into what is left.
int WidthNeeded(QLayoutItem& item, int stretch) {
    return stretch > 0 ? std::min(item.sizeHint().width(), std::max(item.minimumSize().width(), 1)) : item.sizeHint().width();
}

}  // namespace

int CFlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int top = area.top();
    int used = 0;
    // One row at a time: as many items as fit their hints, then the room left to the stretched ones.
    for (qsizetype first = 0; first < items_.size();) {
        qsizetype end = first;
        int width = 0;
        int height = 0;
        int stretch = 0;
        for (; end < items_.size(); ++end) {
            const Entry& entry = items_[end];
            if (entry.item->isEmpty()) continue;
            const int wanted = WidthNeeded(*entry.item, entry.stretch) + (width > 0 ? spacing_ : 0);
            if (width > 0 && width + wanted > area.width()) break;
            width += wanted;
            height = std::max(height, entry.item->sizeHint().height());
            stretch += entry.stretch;
        }
        if (place) {
            const int spare = std::max(0, area.width() - width);
            int x = area.left();
            for (qsizetype i = first; i < end; ++i) {
                const Entry& entry = items_[i];
                if (entry.item->isEmpty()) continue;
                int itemWidth = WidthNeeded(*entry.item, entry.stretch);
                if (stretch > 0) itemWidth += spare * entry.stretch / stretch;
                // Alone on a row narrower than its hint, an item shrinks, though never below its minimum.
                itemWidth = std::min({itemWidth, entry.item->maximumSize().width(), area.right() + 1 - x});
                itemWidth = std::max(itemWidth, entry.item->minimumSize().width());
                entry.item->setGeometry(QRect(x, top, itemWidth, height));
                x += itemWidth + spacing_;
            }
        }
        top += height + spacing_;
        used += height + (used > 0 ? spacing_ : 0);
        first = end;
    }
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}

}  // namespace jrv
