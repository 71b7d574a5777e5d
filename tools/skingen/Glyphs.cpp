/*
 * Draws one of the skin's line icons by mapping the 24 x 24 design grid onto the target box and
 * stroking fixed coordinates. The painter is saved, translated and scaled first, so each case
 * works only in grid units and the pen width scales with the box. Restoring at the end leaves the
 * caller's transform, pen and brush unchanged. Most glyphs are unfilled strokes, and a few also
 * fill a closed path in the icon colour. One QPainterPath serves all cases, and each case that
 * uses it starts from the empty path.
 */
#include "tools/skingen/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kv::skin {

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour, double stroke) {
    p.save();
    p.translate(box.topLeft());
    // Non-square boxes stretch the icon. A 48 x 48 box gives a factor of 2, so the default 1.8
    // stroke draws 3.6 pixels wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // Round caps and joins soften line ends and corners, and they also turn a drawn point into a
    // dot as wide as the stroke.
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (glyph) {
        case Glyph::Close:
            p.drawLine(QPointF(7, 7), QPointF(17, 17));
            p.drawLine(QPointF(17, 7), QPointF(7, 17));
            break;
        case Glyph::Minimise: p.drawLine(QPointF(7, 12.5), QPointF(17, 12.5)); break;
        case Glyph::Globe:
            p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
            // A narrower ellipse of the same height reads as a meridian inside the outer circle.
            p.drawEllipse(QPointF(12, 12), 3.2, 7.5);
            p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
            break;
        case Glyph::Home:
            path.moveTo(4, 11.5);
            path.lineTo(12, 4.5);
            path.lineTo(20, 11.5);
            // Each moveTo starts a separate subpath, so the roof, the walls and the door are open
            // strokes that are not joined to each other.
            path.moveTo(6.5, 10);
            path.lineTo(6.5, 19.5);
            path.lineTo(17.5, 19.5);
            path.lineTo(17.5, 10);
            path.moveTo(10.3, 19.5);
            path.lineTo(10.3, 14.5);
            path.lineTo(13.7, 14.5);
            path.lineTo(13.7, 19.5);
            p.drawPath(path);
            break;
        case Glyph::KeyCap:
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 3.5, 3.5);
            p.drawRoundedRect(QRectF(7, 6.5, 10, 9), 2, 2);
            p.drawLine(QPointF(8, 17.8), QPointF(16, 17.8));
            break;
        case Glyph::Macro:
            p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 3, 3);
            path.moveTo(9.5, 9);
            path.lineTo(15, 12);
            path.lineTo(9.5, 15);
            path.closeSubpath();
            // The brush set here fills the triangle in the icon colour while the pen outlines it;
            // restore() at the end clears the brush again.
            p.setBrush(colour);
            p.drawPath(path);
            break;
        case Glyph::Light: {
            p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
            for (int i = 0; i < 8; ++i) {
                // Eight rays 45 degrees apart, each running from radius 6.2 to 8.6 around a sun of
                // radius 3.6.
                const double a = i * std::numbers::pi / 4;
                p.drawLine(QPointF(12 + 6.2 * std::cos(a), 12 + 6.2 * std::sin(a)),
                           QPointF(12 + 8.6 * std::cos(a), 12 + 8.6 * std::sin(a)));
            }
            break;
        }
        case Glyph::Gear: {
            const int teeth = 8;
            // Places 32 points 11.25 degrees apart, with each group of four putting two on the
            // outer radius 8.6 and two on the inner 6.6. That gives 8 flat-topped teeth, each
            // spanning 45 degrees.
            for (int i = 0; i < teeth * 4; ++i) {
                const double a = (i / (teeth * 4.0)) * 2 * std::numbers::pi;
                const double r = (i % 4 == 0 || i % 4 == 1) ? 8.6 : 6.6;
                const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
                i == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            path.closeSubpath();
            p.drawPath(path);
            p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
            break;
        }
        case Glyph::Keyboard:
            p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2.5, 2.5);
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 5; ++col) {
                    // Ten dots in two rows of five, at x from 6 to 18 and y of 9.5 and 12.5.
                    p.drawPoint(QPointF(6 + col * 3, 9.5 + row * 3));
                }
            }
            p.drawLine(QPointF(8, 15.2), QPointF(16, 15.2));
            break;
        case Glyph::Plus:
            p.drawLine(QPointF(12, 6), QPointF(12, 18));
            p.drawLine(QPointF(6, 12), QPointF(18, 12));
            break;
        case Glyph::Trash:
            p.drawLine(QPointF(5, 7), QPointF(19, 7));
            p.drawLine(QPointF(10, 7), QPointF(10.5, 4.5));
            p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
            p.drawLine(QPointF(13.5, 4.5), QPointF(14, 7));
            path.moveTo(6.8, 7);
            path.lineTo(7.8, 19.5);
            path.lineTo(16.2, 19.5);
            path.lineTo(17.2, 7);
            p.drawPath(path);
            p.drawLine(QPointF(10.3, 10.5), QPointF(10.5, 16));
            p.drawLine(QPointF(13.7, 10.5), QPointF(13.5, 16));
            break;
        case Glyph::Pencil:
            path.moveTo(5, 19);
            path.lineTo(6, 15);
            path.lineTo(15.5, 5.5);
            path.lineTo(18.5, 8.5);
            path.lineTo(9, 18);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(13.5, 7.5), QPointF(16.5, 10.5));
            break;
        case Glyph::Import:
        case Glyph::Export: {
            path.moveTo(5, 14);
            path.lineTo(5, 19);
            path.lineTo(19, 19);
            path.lineTo(19, 14);
            p.drawPath(path);
            p.drawLine(QPointF(12, 4.5), QPointF(12, 15));
            QPainterPath head;
            // Both glyphs share the tray and the shaft; only the head differs, sitting at the
            // bottom pointing down for Import and at the top pointing up for Export.
            if (glyph == Glyph::Import) {
                head.moveTo(8, 11);
                head.lineTo(12, 15);
                head.lineTo(16, 11);
            } else {
                head.moveTo(8, 8.5);
                head.lineTo(12, 4.5);
                head.lineTo(16, 8.5);
            }
            p.drawPath(head);
            break;
        }
        case Glyph::ArrowUp:
        case Glyph::ArrowDown:
        case Glyph::ArrowLeft:
        case Glyph::ArrowRight: {
            // The arrow is drawn pointing up around the grid centre and then turned. With y
            // pointing down, rotate(90) turns it clockwise so that it points right. The extra
            // translate and rotate are undone by restore().
            p.translate(12, 12);
            const double turn = glyph == Glyph::ArrowUp      ? 0
                                : glyph == Glyph::ArrowRight ? 90
                                : glyph == Glyph::ArrowDown  ? 180
                                                             : 270;
            p.rotate(turn);
            p.drawLine(QPointF(0, -6.5), QPointF(0, 6.5));
            path.moveTo(-5, -1.5);
            path.lineTo(0, -6.5);
            path.lineTo(5, -1.5);
            p.drawPath(path);
            break;
        }
        case Glyph::Clock:
            p.drawEllipse(QPointF(12, 12), 8, 8);
            // A single path runs from the tip of the long hand through the centre to the tip of
            // the short hand, so both hands form one stroke with a rounded join.
            path.moveTo(12, 7.5);
            path.lineTo(12, 12);
            path.lineTo(15.2, 14);
            p.drawPath(path);
            break;
        case Glyph::Usb:
            p.drawLine(QPointF(12, 3.5), QPointF(12, 18));
            p.drawLine(QPointF(12, 13), QPointF(7.5, 10));
            p.drawLine(QPointF(7.5, 10), QPointF(7.5, 7.5));
            p.drawLine(QPointF(12, 15), QPointF(16.5, 12));
            p.drawLine(QPointF(16.5, 12), QPointF(16.5, 9.5));
            p.drawEllipse(QPointF(12, 19.5), 1.8, 1.8);
            p.drawRect(QRectF(15.3, 7.3, 2.4, 2.4));
            p.drawEllipse(QPointF(7.5, 6.5), 1.2, 1.2);
            break;
        case Glyph::Bolt:
            path.moveTo(13.5, 3);
            path.lineTo(6.5, 13.5);
            path.lineTo(11.5, 13.5);
            path.lineTo(10.5, 21);
            path.lineTo(17.5, 10.5);
            path.lineTo(12.5, 10.5);
            path.closeSubpath();
            // Filled as well as stroked, like the Macro triangle.
            p.setBrush(colour);
            p.drawPath(path);
            break;
    }
    p.restore();
}

}  // namespace kv::skin
