// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A row of controls that wraps onto further rows when the width runs out, so
// a narrow panel stacks its toolbar instead of clipping or overlapping it.
// Each item keeps its size hint; an item given a stretch (a text box) needs
// only its minimum to stay on a row and shares the room left on it, up to its
// maximum. One alone on a row narrower than its hint shrinks to the row, never
// below its minimum.
#pragma once

#include <QLayout>
#include <QList>

namespace jrv {

class CFlowLayout : public QLayout {
public:
    explicit CFlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~CFlowLayout() override;

    // A widget, or a group of them kept on one row.
    void addItem(QLayoutItem* item) override;
    void AddWidget(QWidget* widget, int stretch = 0);
    void AddLayout(QLayout* layout, int stretch = 0);

    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int stretch;
    };
    // Places the items (when place) and gives the height they take.
    int Arrange(const QRect& rect, bool place) const;

    QList<Entry> items_;
    int spacing_;
};

}  // namespace jrv
