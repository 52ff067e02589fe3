// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of Ping: a ping has no fields.
#pragma once

#include <QWidget>

namespace jrv {

class CPinView : public QWidget {
    Q_OBJECT

public:
    explicit CPinView(QWidget* parent = nullptr);
};

}  // namespace jrv
