// The application icon, drawn rather than loaded so that the program needs no resource files.
#pragma once

#include <QIcon>

namespace jrv {

QIcon AppIcon();

}  // namespace jrv
