/*
 * Shows ColorWheel's hue and saturation disc, with an optional value bar to its right, and keeps
 * the chosen colour as HSV in m_hsv rather than as RGB. The geometry helpers derive everything
 * from the widget size: ValueBarRect decides whether the bar fits, and WheelRadius and WheelCentre
 * follow from that. Mouse, keyboard and SetColor all write m_hsv. Only user picks go through
 * Changed, which repaints and notifies. The full-value disc image is cached in m_wheel and dropped
 * on resize.
 */
#include "toolkit/CirclePalette.h"

#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kv {

CirclePalette::CirclePalette(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

void CirclePalette::SetColor(std::uint32_t bgr) {
    // The top byte is masked off, so only the 0x00BBGGRR part counts.
    const Hsv hsv = ColorWheel::ToHsv(bgr & 0xFFFFFF);
    // Greys and black have no hue of their own: the marker stays on its spoke.
    m_hsv = {hsv.s > 0 ? hsv.h : m_hsv.h, hsv.s, hsv.v};
    update();
}

QRectF CirclePalette::ValueBarRect() const {
    // Example: a 200 by 150 control has room (200 ≥ 174), so side is 150 and the bar spans x 162
    // to 174 and y 4 to 146. At 160 by 150 there is no bar.
    if (width() < height() + kBarGap + kBarWidth) return {};
    const double side = std::min(width() - kBarGap - kBarWidth, height());
    return QRectF(side + kBarGap, (height() - side) / 2.0 + 4, kBarWidth, side - 8);
}

double CirclePalette::WheelRadius() const {
    const double room =
        ValueBarRect().isEmpty() ? std::min(width(), height()) : std::min(width() - kBarGap - kBarWidth, height());
    // Example: a height of 150 gives radius 71, and WheelCentre puts the centre at (75, 75), 4 px
    // in from the left edge.
    return std::max(0.0, room / 2.0 - 4);  // the marker's ring stays inside the control
}

QPointF CirclePalette::WheelCentre() const {
    const double radius = WheelRadius();
    return QPointF(radius + 4, height() / 2.0);
}

QPointF CirclePalette::MarkerPoint() const {
    const WheelPoint at = ColorWheel::PositionOf(m_hsv.h, m_hsv.s, WheelRadius());
    return WheelCentre() + QPointF(at.x, at.y);
}

void CirclePalette::Changed() {
    update();
    const std::uint32_t colour = GetColor();
    // The same colour goes out as both param and lParam.
    Notify(ev::kPaletteChange, colour, static_cast<LParam>(colour));
}

void CirclePalette::PickWheel(QPointF local) {
    const QPointF d = local - WheelCentre();
    const Hsv picked = ColorWheel::PickAt(d.x(), d.y(), WheelRadius());
    // A pick on a black colour would stay black: the wheel shows full brightness.
    m_hsv = {picked.h, picked.s, m_hsv.v > 0 ? m_hsv.v : 1.0};
    Changed();
}

void CirclePalette::PickBar(double y) {
    const QRectF bar = ValueBarRect();
    if (bar.height() <= 0) return;
    // The top of the bar is value 1 and the bottom is 0. Example: a bar with top 4 and height 142
    // gives 0.5 at y 75. Drags beyond the ends clamp.
    m_hsv.v = std::clamp(1.0 - (y - bar.top()) / bar.height(), 0.0, 1.0);
    Changed();
}

void CirclePalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    const QRectF bar = ValueBarRect();
    // The bar's hit area is widened by 4 px at the sides and 6 px at the ends, and the wheel's by
    // 2 px. PickAt clamps anything past the rim to saturation 1.
    if (!bar.isEmpty() && bar.adjusted(-4, -6, 4, 6).contains(at)) {
        m_drag = Drag::Bar;
        PickBar(at.y());
    } else if (QLineF(at, WheelCentre()).length() <= WheelRadius() + 2) {
        m_drag = Drag::Wheel;
        PickWheel(at);
    } else {
        event->ignore();  // the corners around the wheel are free area
        return;
    }
    // Focus is taken only when the press picked something.
    setFocus(Qt::MouseFocusReason);
}

void CirclePalette::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The press decides which part a drag edits, so leaving the wheel while dragging still moves
    // the marker along its rim.
    if (m_drag == Drag::Wheel) PickWheel(event->position());
    if (m_drag == Drag::Bar) PickBar(event->position().y());
}

void CirclePalette::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::None; }

void CirclePalette::keyPressEvent(QKeyEvent* event) {
    constexpr double kStep = 4;  // pixels on the wheel per arrow key
    QPointF move;
    switch (event->key()) {
        case Qt::Key_Left: move = {-kStep, 0}; break;
        case Qt::Key_Right: move = {kStep, 0}; break;
        case Qt::Key_Up: move = {0, -kStep}; break;
        case Qt::Key_Down: move = {0, kStep}; break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // Steps of 0.1 are clamped to 0..1, and a step at either end sends nothing.
            const double v = std::clamp(m_hsv.v + (event->key() == Qt::Key_PageUp ? 0.1 : -0.1), 0.0, 1.0);
            if (v != m_hsv.v) {
                m_hsv.v = v;
                Changed();
            }
            return;
        }
        default: MControl::keyPressEvent(event); return;
    }
    const QPointF centre = WheelCentre();
    // Arrow keys work in wheel pixels: the marker point is moved 4 px and turned back into hue and
    // saturation.
    const QPointF target = MarkerPoint() + move;
    const QPointF d = target - centre;
    const Hsv picked = ColorWheel::PickAt(d.x(), d.y(), WheelRadius());
    // At the centre the hue is kept, so stepping out again returns to the same spoke.
    const Hsv next{picked.s > 0 ? picked.h : m_hsv.h, picked.s, m_hsv.v > 0 ? m_hsv.v : 1.0};
    if (next.h == m_hsv.h && next.s == m_hsv.s && next.v == m_hsv.v) return;  // against the rim
    m_hsv = next;
    Changed();
}

void CirclePalette::focusInEvent(QFocusEvent* event) {
    MControl::focusInEvent(event);
    update();
}

void CirclePalette::focusOutEvent(QFocusEvent* event) {
    MControl::focusOutEvent(event);
    // Losing the focus ends any drag, so a later move without a press edits nothing.
    m_drag = Drag::None;
    update();
}

void CirclePalette::resizeEvent(QResizeEvent* event) {
    // An empty image makes WheelImage rebuild at the new radius.
    m_wheel = QImage();
    MControl::resizeEvent(event);
}

const QImage& CirclePalette::WheelImage(double dpr) {
    const double radius = WheelRadius();
    // The image is sized in device pixels. Example: radius 71 at a ratio of 1.5 gives 213 px. The
    // cache check compares the width only.
    const int side = static_cast<int>(std::ceil(2 * radius * dpr));
    if (m_wheel.width() == side && side > 0) return m_wheel;
    m_wheel = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    m_wheel.fill(Qt::transparent);
    const double r = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_wheel.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Each pixel is sampled at its centre, measured from the image centre.
            const double dx = x + 0.5 - r;
            const double dy = y + 0.5 - r;
            const double distance = std::hypot(dx, dy);
            if (distance > r + 0.5) continue;
            const std::uint32_t bgr = ColorWheel::FromHsv(ColorWheel::PickAt(dx, dy, r));
            // Half a pixel of soft rim instead of a jagged edge.
            const int alpha = static_cast<int>(std::clamp(r + 0.5 - distance, 0.0, 1.0) * 255);
            // The image format is premultiplied, so the colour is scaled by alpha before storing.
            line[x] = qPremultiply(qRgba(ColorWheel::Red(bgr), ColorWheel::Green(bgr), ColorWheel::Blue(bgr), alpha));
        }
    }
    // With the ratio set, drawImage maps the device-sized image onto wheelRect without resampling
    // on high-density screens.
    m_wheel.setDevicePixelRatio(dpr);
    return m_wheel;
}

void CirclePalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = WheelRadius();
    if (radius <= 0) return;
    const QPointF centre = WheelCentre();
    const QRectF wheelRect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.drawImage(wheelRect, WheelImage(devicePixelRatioF()));
    // The wheel darkens with the value, as the colours it gives do, but never so far that
    // the hues cannot be seen any more: the bar shows the exact value.
    if (m_hsv.v < 1) {
        p.setPen(Qt::NoPen);
        // At value 0 the overlay reaches alpha 190 of 255.
        p.setBrush(QColor(0, 0, 0, static_cast<int>((1 - m_hsv.v) * 190)));
        p.drawEllipse(wheelRect);
    }
    p.setPen(QPen(theme::Line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(wheelRect.adjusted(-0.5, -0.5, 0.5, 0.5));

    const QRectF bar = ValueBarRect();
    if (!bar.isEmpty()) {
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        // The bar runs from the current hue at full value down to black, the range that PickBar
        // maps.
        const std::uint32_t bright = ColorWheel::FromHsv({m_hsv.h, m_hsv.s, 1});
        g.setColorAt(0, QColor(ColorWheel::Red(bright), ColorWheel::Green(bright), ColorWheel::Blue(bright)));
        g.setColorAt(1, Qt::black);
        p.setPen(QPen(theme::Line(), 1));
        p.setBrush(g);
        p.drawRoundedRect(bar, bar.width() / 2.0, bar.width() / 2.0);
        const double y = bar.top() + (1 - m_hsv.v) * bar.height();
        // A wide base-coloured stroke under a thinner text-coloured one keeps the value line
        // visible on both light and dark parts of the bar.
        p.setPen(QPen(theme::Base(), 3));
        p.drawLine(QPointF(bar.left() - 3, y), QPointF(bar.right() + 3, y));
        p.setPen(QPen(theme::Text(), 1.5));
        p.drawLine(QPointF(bar.left() - 3, y), QPointF(bar.right() + 3, y));
    }

    // The marker: a light ring with a dark edge, readable on every colour.
    const QPointF marker = MarkerPoint();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::Base(), 3.5));
    p.drawEllipse(marker, 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(marker, 6, 6);
    if (!isEnabled()) {
        // A disabled control is dimmed by a translucent base-coloured layer over everything drawn.
        QColor veil = theme::Base();
        veil.setAlpha(150);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRect(rect());
    }
    if (hasFocus()) {
        QPen dotted(theme::Text(), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(wheelRect.adjusted(-3, -3, 3, 3));
    }
}

}  // namespace kv
