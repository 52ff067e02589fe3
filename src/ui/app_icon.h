// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The application icon, drawn from its shape table rather than loaded, so
// that the program needs no resource files.
#pragma once

#include <QIcon>
#include <QImage>

namespace jrv {

// The icon at one size; needs no application object.
QImage DrawIconImage(int size);
QIcon AppIcon();

}  // namespace jrv
