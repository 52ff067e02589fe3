// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A vertical splitter whose last pane gets the room: every pane is as tall as
// it asks to be (its size hint) and what is left goes to the last one, shared
// with any pane given a share of it (a growing text box), until the user
// drags a handle. After a drag the panes keep what the user gave them, and a
// change of height goes by the shares. A pane whose content changes is fitted
// again on request. Nothing of it outlives the window.
#pragma once

#include <QSplitter>

namespace jrv {

class CFitSplitter : public QSplitter {
    Q_OBJECT

public:
    explicit CFitSplitter(QWidget* parent = nullptr);

    // Panes in order, top down; the last one added takes the room left.
    void AddPane(QWidget* pane, int share = 0);
    // The pane's part of the room beyond what the panes ask for, against the others' shares.
    void SetShare(QWidget* pane, int share);
    // The pane asks for another height now (its content changed): it gets it,
    // the last pane gives or takes the difference.
    void FitPane(QWidget* pane);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int WantedHeight(const QWidget& pane) const;
    void FitAll();

    bool dragged_ = false;  // the user moved a handle
};

}  // namespace jrv
