#pragma once
// Line icons drawn on a 24 x 24 grid and scaled into any box, so every icon of the
// skin shares one stroke weight and style.
#include <QColor>
#include <QRectF>

class QPainter;

namespace kv::skin {

enum class Glyph {
    // clang-format off
    Close, Minimise, Globe, Home, KeyCap, Macro, Light, Gear, Keyboard, Plus, Trash, Pencil,
    Import, Export, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Clock, Usb, Bolt,
    // clang-format on
};

// `stroke` is in grid units (24 across).
void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour, double stroke = 1.8);

}  // namespace kv::skin
