// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The application icon as a table of shapes on a unit square, so that the
// window's icon, the installed PNGs and the installed SVG are one image.
#pragma once

#include <array>
#include <cstdint>

namespace jrv {

enum class IconShapeKind { ROUNDED_BOX, BOX, LINE, CURVE };

struct IconPoint {
    double x, y;
};

// BOX and ROUNDED_BOX fill from points[0] to points[1] (radius: the corners');
// LINE strokes points[0] to points[1]; CURVE strokes a cubic from points[0]
// through the controls points[1] and points[2] to points[3]. Lengths are
// fractions of the icon's side.
struct IconShape {
    IconShapeKind kind;
    uint32_t colour;  // 0xRRGGBB
    std::array<IconPoint, 4> points;
    double radius;       // ROUNDED_BOX
    double strokeWidth;  // LINE, CURVE; drawn with round ends
};

constexpr uint32_t ICON_BLUE = 0x1f5fa8;
constexpr uint32_t ICON_AMBER = 0xf2a900;
constexpr uint32_t ICON_WHITE = 0xffffff;

// A "J" above two bytes on a wire: the workbench's subject.
constexpr std::array<IconShape, 7> ICON_SHAPES = {{
    {IconShapeKind::ROUNDED_BOX, ICON_BLUE, {{{0, 0}, {1, 1}}}, 0.18, 0},
    {IconShapeKind::LINE, ICON_WHITE, {{{0.42, 0.14}, {0.64, 0.14}}}, 0, 0.09},
    {IconShapeKind::LINE, ICON_WHITE, {{{0.58, 0.14}, {0.58, 0.36}}}, 0, 0.09},
    {IconShapeKind::CURVE, ICON_WHITE, {{{0.58, 0.36}, {0.58, 0.52}, {0.36, 0.52}, {0.36, 0.40}}}, 0, 0.09},
    {IconShapeKind::BOX, ICON_AMBER, {{{0.18, 0.62}, {0.40, 0.84}}}, 0, 0},
    {IconShapeKind::BOX, ICON_AMBER, {{{0.60, 0.62}, {0.82, 0.84}}}, 0, 0},
    {IconShapeKind::LINE, ICON_AMBER, {{{0.40, 0.73}, {0.60, 0.73}}}, 0, 0.05},
}};

}  // namespace jrv
