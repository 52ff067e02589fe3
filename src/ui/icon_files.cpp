// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench_icon_files OUTDIR NAME: writes the application icon for
// installation, OUTDIR/NAME.svg and OUTDIR/SIZExSIZE/NAME.png, from the
// same shape table the window draws its icon from.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <string>

#include "ui/app_icon.h"
#include "ui/icon_shapes.h"

namespace {

// Turns the shape table into SVG text, one element per shape in table order so that later shapes
// paint over earlier ones, then saves a PNG for each listed size. Fractions of the side pass
// through Number and colours through Colour on their way into SvgShape. main stops with 1 at the
// first file that fails, leaving those already written; a wrong argument count gives 2.
constexpr int SVG_SIDE = 256;
constexpr int PNG_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

std::string Number(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", fraction * SVG_SIDE);
    return text;
}

// The buffer holds exactly '#', six digits and the terminator, so a colour must stay within
// 0xffffff; the padding keeps leading zeros.
std::string Colour(uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", colour);
    return text;
}

std::string SvgShape(const jrv::IconShape& shape) {
    const auto& p = shape.points;
    switch (shape.kind) {
        case jrv::IconShapeKind::ROUNDED_BOX:
        case jrv::IconShapeKind::BOX:
            // Width and height are differences, so points[0] must be the top left corner: x from
            // 0.18 to 0.40 gives x 46.08 and width 56.32. A BOX has radius 0 in the table, which
            // leaves its corners square.
            return "  <rect x=\"" + Number(p[0].x) + "\" y=\"" + Number(p[0].y) + "\" width=\"" +
                   Number(p[1].x - p[0].x) + "\" height=\"" + Number(p[1].y - p[0].y) + "\" rx=\"" +
                   Number(shape.radius) + "\" fill=\"" + Colour(shape.colour) + "\"/>\n";
        case jrv::IconShapeKind::LINE:
        case jrv::IconShapeKind::CURVE: {
            std::string path = "M";
            path += Number(p[0].x) + "," + Number(p[0].y);
            if (shape.kind == jrv::IconShapeKind::LINE) {
                path += " L" + Number(p[1].x) + "," + Number(p[1].y);
            } else {
                path += " C" + Number(p[1].x) + "," + Number(p[1].y) + " " + Number(p[2].x) + "," + Number(p[2].y) +
                        " " + Number(p[3].x) + "," + Number(p[3].y);
            }
            return "  <path d=\"" + path + "\" fill=\"none\" stroke=\"" + Colour(shape.colour) +
                   "\" stroke-width=\"" + Number(shape.strokeWidth) + "\" stroke-linecap=\"round\"/>\n";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: jrvbench_icon_files OUTDIR NAME\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    for (const jrv::IconShape& shape : jrv::ICON_SHAPES) svg += SvgShape(shape);
    svg += "</svg>\n";
    QDir().mkpath(folder);
    std::FILE* file = std::fopen((folder + "/" + name + ".svg").toLocal8Bit().constData(), "wb");
    // Buffered bytes may be written out only at the close, so its result counts too.
    if (file == nullptr || std::fwrite(svg.data(), 1, svg.size(), file) != svg.size() || std::fclose(file) != 0)
        return 1;
    for (const int size : PNG_SIZES) {
        // One arg() fills both places: 16 gives "/16x16".
        const QString sized = folder + QStringLiteral("/%1x%1").arg(size);
        QDir().mkpath(sized);
        if (!jrv::DrawIconImage(size).save(sized + "/" + name + ".png", "PNG")) return 1;
    }
    return 0;
}
