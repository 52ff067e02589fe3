// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/pin_view.h"

namespace jrv {

CPinView::CPinView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("CPinView")); }

}  // namespace jrv
