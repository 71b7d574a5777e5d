/*
 * Keeps an integer position in [m_min, m_max] and maps it linearly to the thumb centre, which runs
 * from half a thumb width in from the left edge to the same distance from the right. Mouse, wheel
 * and key input all go through MoveByUser, which clamps and notifies only on a real change. A drag
 * lasts from a left press until the left release or focus loss and keeps the offset between the
 * press point and the thumb centre.
 */
#include "toolkit/MSlider.h"

#include "toolkit/Manager.h"
#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kv {

MSlider::MSlider(MDialog* dialog, int id, QWidget* parent)
    : MControl(dialog, id, parent),
      m_track(QStringLiteral("img_slider_back.png")),
      m_thumb(QStringLiteral("img_thumb.png")) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void MSlider::SetRange(int min, int max) {
    // E.g. SetRange(10, 0) becomes 0..10; the current position is pulled into the new range.
    if (max < min) std::swap(min, max);
    m_min = min;
    m_max = max;
    m_pos = std::clamp(m_pos, m_min, m_max);
    update();
}

void MSlider::SetPos(int pos) {
    m_pos = std::clamp(pos, m_min, m_max);
    update();
}

// A tenth of the span, rounded down, at least 1: 0..100 gives 10, 0..5 gives 1.
int MSlider::GetPageStep() const { return std::max(1, (m_max - m_min) / 10); }

void MSlider::SetBkImage(const QString& name) {
    m_track = name;
    update();
}

void MSlider::SetThumbImage(const QString& name) {
    m_thumb = name;
    update();
}

QSizeF MSlider::ThumbSize() const {
    QSizeF size(18, 18);
    if (!m_thumb.isEmpty()) {
        const QPixmap image = Manager::LoadSkin(m_thumb);
        // One of four side-by-side frames: a 72×18 strip gives 18×18. Either size is then capped
        // at the control's height so the thumb fits vertically.
        if (!image.isNull()) size = MRender::FrameSize(image, 4);
    }
    return size.boundedTo(QSizeF(height(), height()));
}

double MSlider::XOfPos(int pos) const {
    // The centre runs over half..width-half: width 200 with an 18 px thumb gives span 182, so
    // position 50 of 0..100 sits at 9 + 91 = 100. An empty range puts the thumb at the left end.
    const double half = ThumbSize().width() / 2.0;
    const double span = std::max(0.0, width() - 2 * half);
    if (m_max == m_min) return half;
    return half + span * (std::clamp(pos, m_min, m_max) - m_min) / double(m_max - m_min);
}

int MSlider::PosAtX(double x) const {
    const double half = ThumbSize().width() / 2.0;
    const double span = width() - 2 * half;
    // Inverse of XOfPos, rounded to the nearest position and clamped: x = 100 in that example
    // gives 0.5 of the span, position 50. No room or an empty range gives m_min.
    if (span <= 0 || m_max == m_min) return m_min;
    const double unit = std::clamp((x - half) / span, 0.0, 1.0);
    return m_min + static_cast<int>(std::lround(unit * (m_max - m_min)));
}

QRectF MSlider::ThumbRect() const {
    const QSizeF size = ThumbSize();
    return QRectF(XOfPos(m_pos) - size.width() / 2.0, (height() - size.height()) / 2.0, size.width(), size.height());
}

void MSlider::MoveByUser(int pos) {
    pos = std::clamp(pos, m_min, m_max);
    if (pos == m_pos) return;
    m_pos = pos;
    update();
    Notify(ev::kEditChange, static_cast<unsigned>(m_pos));
}

void MSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    // The thumb's hit area is 2 px larger on each side; a press elsewhere gets offset 0, so the
    // thumb centre jumps to the press.
    const QRectF thumb = ThumbRect();
    // Taken by the thumb, it follows the mouse from there instead of jumping to its centre.
    m_grabOffset = thumb.adjusted(-2, -2, 2, 2).contains(event->position()) ? x - thumb.center().x() : 0;
    m_dragging = true;
    SetPressed(true);
    MoveByUser(PosAtX(x - m_grabOffset));
    event->accept();
}

void MSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        MoveByUser(PosAtX(event->position().x() - m_grabOffset));
    }
}

void MSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        SetPressed(false);
    }
}

void MSlider::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A vertical delta wins; a horizontal one counts with its sign flipped. Whole 120 units make
    // steps and the rest carries over: three touchpad deltas of 40 give one step; -130 gives -1
    // and keeps -10.
    m_wheelRest += delta.y() != 0 ? delta.y() : -delta.x();
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0) MoveByUser(m_pos + steps);
    event->accept();
}

void MSlider::keyPressEvent(QKeyEvent* event) {
    int target = m_pos;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: target = m_pos - 1; break;
        case Qt::Key_Right:
        case Qt::Key_Up: target = m_pos + 1; break;
        // PageDown lowers the position and PageUp raises it; MoveByUser clamps every target, so
        // stepping past an end does nothing.
        case Qt::Key_PageDown: target = m_pos - GetPageStep(); break;
        case Qt::Key_PageUp: target = m_pos + GetPageStep(); break;
        case Qt::Key_Home: target = m_min; break;
        case Qt::Key_End: target = m_max; break;
        default: MControl::keyPressEvent(event); return;
    }
    MoveByUser(target);
}

void MSlider::focusInEvent(QFocusEvent* event) {
    MControl::focusInEvent(event);
    update();
}

void MSlider::focusOutEvent(QFocusEvent* event) {
    MControl::focusOutEvent(event);
    m_dragging = false;
    SetPressed(false);
    update();
}

void MSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = ThumbRect();
    const double half = thumb.width() / 2.0;
    const QPixmap track = m_track.isEmpty() ? QPixmap() : SkinImage(m_track, p);
    // The track is as tall as one of its two frames, capped at the control height, or 6 px without
    // an image; it spans between the thumb centre's two end positions.
    const double trackHeight = track.isNull() ? 6.0 : std::min<double>(MRender::FrameSize(track, 2).height(), height());
    const QRectF line(half, (height() - trackHeight) / 2.0, std::max(0.0, width() - 2 * half), trackHeight);
    // The filled part runs from the left end to the thumb's centre.
    const QRectF filled(line.left(), line.top(), thumb.center().x() - line.left(), line.height());
    if (!track.isNull()) {
        MRender::DrawFrame(p, line, track, 0, 2, SkinFit::NineSlice, trackHeight / 2.0);
        if (isEnabled() && filled.width() > 0) {
            p.save();
            p.setClipRect(filled);
            // Drawing the filled frame over the whole line and clipping it keeps the image laid
            // out as for the full track instead of nine-sliced into the shorter width.
            MRender::DrawFrame(p, line, track, 1, 2, SkinFit::NineSlice, trackHeight / 2.0);
            p.restore();
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::Line());
        p.drawRoundedRect(line, trackHeight / 2.0, trackHeight / 2.0);
        if (isEnabled()) {
            p.setBrush(theme::Accent());
            p.drawRoundedRect(filled, trackHeight / 2.0, trackHeight / 2.0);
        }
    }
    const QPixmap thumbImage = m_thumb.isEmpty() ? QPixmap() : SkinImage(m_thumb, p);
    if (!thumbImage.isNull()) {
        MRender::DrawFrame(p, thumb, thumbImage, StateIndex(), 4, SkinFit::Stretch);
    } else {
        p.setPen(QPen(theme::Base(), 2));
        p.setBrush(isEnabled() ? theme::Accent() : theme::Line());
        p.drawEllipse(thumb.center(), half - 2, half - 2);
    }
    if (hasFocus()) {
        // A ring around the thumb: the keys act on this slider.
        p.setPen(QPen(theme::Text(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(thumb.center(), half - 0.6, half - 0.6);
    }
}

}  // namespace kv
