#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace jrv {
namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.drawRoundedRect(box, size * 0.18, size * 0.18);
    // Two bytes on a wire: the workbench's subject.
    painter.setBrush(QColor(0xf2, 0xa9, 0x00));
    const qreal cell = size * 0.22;
    painter.drawRect(QRectF(size * 0.18, size * 0.62, cell, cell));
    painter.drawRect(QRectF(size * 0.60, size * 0.62, cell, cell));
    painter.setPen(QPen(QColor(0xf2, 0xa9, 0x00), std::max(1.0, size * 0.05)));
    painter.drawLine(QPointF(size * 0.18 + cell, size * 0.62 + cell / 2), QPointF(size * 0.60, size * 0.62 + cell / 2));
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(size * 0.5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size * 0.62), Qt::AlignCenter, QStringLiteral("J"));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace jrv
