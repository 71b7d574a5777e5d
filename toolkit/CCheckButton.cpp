/*
 * Draws a check box, either from a skin frame strip or as a vector box with a tick, with the
 * inherited title drawn to its right. A click toggles m_checked through SetCheck and only then
 * notifies, so the painted box always matches the value sent.
 */
#include "toolkit/CCheckButton.h"

#include "toolkit/Manager.h"
#include "toolkit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kv {

CCheckButton::CCheckButton(MDialog* dialog, int id, QWidget* parent) : MButton(dialog, id, parent) {
    SetAlignment(HAlign::Left);
    SetFontSize(14);
}

void CCheckButton::SetCheck(bool check) {
    m_checked = check;
    update();
}

void CCheckButton::Clicked() {
    SetCheck(!m_checked);
    Notify(ev::kClick, m_checked ? 1u : 0u);
}

void CCheckButton::PaintIndicator(QPainter& p, const QRectF& box) {
    p.setPen(QPen(m_checked ? theme::Accent() : theme::TextDim(), 1.5));
    p.setBrush(m_checked ? theme::Accent() : Qt::transparent);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    if (m_checked) {
        QPainterPath tick;
        // The tick points are fractions of the box, so the mark scales with any box size.
        tick.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
        p.setPen(QPen(theme::Base(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

void CCheckButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF box(20, 20);
    const QPixmap skin = GetSkin().isEmpty() ? QPixmap() : SkinImage(GetSkin(), p);
    if (!skin.isNull()) {
        box = MRender::FrameSize(skin, GetSkinStates());
        // The skin frame is capped at a square of the control's height, so a tall strip still fits
        // vertically.
        box = box.boundedTo(QSizeF(height(), height()));
    }
    // Without a title (the arrow buttons of a direction choice) the box is centred, so an
    // image as wide as the control is not cut at its right edge.
    const double left = GetTitle().isEmpty() ? std::max(0.0, (width() - box.width()) / 2.0) : 2.0;
    const QRectF boxRect(left, (height() - box.height()) / 2.0, box.width(), box.height());
    if (!skin.isNull()) {
        // Checked frames sit four places after the unchecked ones, and only a strip of at least 8
        // frames has them. With fewer frames, a checked box draws the same frame as an unchecked
        // one.
        const int index = (m_checked && GetSkinStates() >= 8 ? 4 : 0) + StateIndex();
        MRender::DrawFrame(p, boxRect, skin, index, GetSkinStates(), SkinFit::Stretch);
    } else {
        PaintIndicator(p, boxRect);
    }
    // The title starts 10 pixels right of the box, so a 20-pixel box at left 2 puts the title at x
    // 32.
    const QRectF textRect(boxRect.right() + 10, 0, width() - boxRect.right() - 10, height());
    DrawTitle(p, textRect, isEnabled() ? TextColor() : theme::TextDim());
    if (ShowsFocusRing()) {
        p.setPen(QPen(theme::Text(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(boxRect.adjusted(-1, -1, 1, 1), 5, 5);
    }
}

}  // namespace kv
