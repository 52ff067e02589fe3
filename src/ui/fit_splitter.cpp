// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/fit_splitter.h"

#include <QResizeEvent>
#include <algorithm>
#include <numeric>

namespace jrv {

CFitSplitter::CFitSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] { dragged_ = true; });
}

void CFitSplitter::AddPane(QWidget* pane, int share) {
    addWidget(pane);
    setStretchFactor(count() - 1, share);
}

void CFitSplitter::SetShare(QWidget* pane, int share) {
    if (const int index = indexOf(pane); index >= 0) setStretchFactor(index, share);
}

int CFitSplitter::WantedHeight(const QWidget& pane) const {
    const int least = std::max(pane.minimumSizeHint().height(), pane.minimumHeight());
    // A pane whose rows wrap (a flow of controls) needs more at this width than its hint says.
    const int wanted = pane.hasHeightForWidth() ? std::max(pane.sizeHint().height(), pane.heightForWidth(width()))
                                                : pane.sizeHint().height();
    return std::clamp(wanted, least, std::max(least, pane.maximumHeight()));
}

void CFitSplitter::FitAll() {
    // Sizes asked before the first show are those of unpolished widgets: the resize of the show fits the panes.
    QList<int> heights = sizes();
    if (!isVisible() || heights.isEmpty()) return;
    int shares = 0;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        heights[i] = WantedHeight(*widget(static_cast<int>(i)));
        shares += widget(static_cast<int>(i))->sizePolicy().verticalStretch();
    }
    const int room = height() - handleWidth() * static_cast<int>(heights.size() - 1);
    const int beyond = room - std::accumulate(heights.begin(), heights.end(), 0);
    for (qsizetype i = 0; beyond > 0 && shares > 0 && i + 1 < heights.size(); ++i)
        heights[i] += beyond * widget(static_cast<int>(i))->sizePolicy().verticalStretch() / shares;
    // The last pane takes the rest, or gives up what the others need (never below its least).
    heights.back() = std::max(0, room - std::accumulate(heights.begin(), heights.end() - 1, 0));
    setSizes(heights);
}

void CFitSplitter::FitPane(QWidget* pane) {
    const int index = indexOf(pane);
    if (!isVisible() || index < 0 || index + 1 >= count()) return;
    if (!dragged_) {
        FitAll();
        return;
    }
    QList<int> heights = sizes();
    const int change = WantedHeight(*pane) - heights[index];
    heights[index] += change;
    heights.back() = std::max(0, heights.back() - change);
    setSizes(heights);
}

void CFitSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    if (!dragged_) FitAll();
}

}  // namespace jrv
