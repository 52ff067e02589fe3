// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

#include "ui/icon_shapes.h"

namespace jrv {
namespace {

// Paints the application icon from the table ICON_SHAPES at any size. AppIcon asks DrawIconImage
// for each size it offers, and that draws the shapes in table order, so a later one covers an
// earlier one. Coordinates, radii and stroke widths are multiplied by the side: an x of 0.5 lands
// at 16 in an image of 32.
void DrawShape(QPainter& painter, const IconShape& shape, qreal side) {
    const QColor colour(static_cast<QRgb>(shape.colour));
    const auto at = [side](const IconPoint& point) { return QPointF(point.x * side, point.y * side); };
    const QRectF box(at(shape.points[0]), at(shape.points[1]));
    switch (shape.kind) {
        case IconShapeKind::ROUNDED_BOX:
        case IconShapeKind::BOX:
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRoundedRect(box, shape.radius * side, shape.radius * side);
            return;
        case IconShapeKind::LINE:
        case IconShapeKind::CURVE: {
            // Keeps thin strokes visible in small icons: a width of 0.04 at size 16 would be 0.64
            // pixels and is drawn as 1.
            painter.setPen(QPen(colour, std::max(1.0, shape.strokeWidth * side), Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            QPainterPath path(at(shape.points[0]));
            // A curve takes all four points: start, two control points, end.
            if (shape.kind == IconShapeKind::LINE) path.lineTo(at(shape.points[1]));
            else path.cubicTo(at(shape.points[1]), at(shape.points[2]), at(shape.points[3]));
            painter.drawPath(path);
            return;
        }
    }
}

}  // namespace

QImage DrawIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const IconShape& shape : ICON_SHAPES) DrawShape(painter, shape, size);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn afresh, not scaled. Unlike QImage, QPixmap needs the application object
    // to exist.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawIconImage(size)));
    return icon;
}

}  // namespace jrv
