/*
 * An empty widget that carries nothing but its object name.
 */
#include "ui/pin_view.h"

namespace jrv {

CPinView::CPinView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("CPinView")); }

}  // namespace jrv
