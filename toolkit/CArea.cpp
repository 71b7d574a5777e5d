/*
 * Paints a flat or rounded fill in the control's own colour, or the theme panel colour when none
 * is set, with an opacity that can differ while hovered.
 */
#include "toolkit/CArea.h"

#include "toolkit/Theme.h"

#include <QPainter>

#include <algorithm>

namespace kv {

CArea::CArea(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {}

void CArea::SetTransparent(int normal, int hover) {
    m_alphaNormal = std::clamp(normal, 0, 255);
    m_alphaHover = std::clamp(hover, 0, 255);
    // Hover tracking is turned on only when the two opacities differ, because otherwise hovering
    // changes nothing that is drawn.
    setAttribute(Qt::WA_Hover, m_alphaNormal != m_alphaHover);
    update();
}

void CArea::SetRadius(int radius) {
    m_radius = std::max(0, radius);
    update();
}

void CArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = HasColor() ? GetColor() : theme::Panel();
    const int alpha = IsHovered() ? m_alphaHover : m_alphaNormal;
    // Both opacities start at -1, so the colour keeps its own alpha until SetTransparent is
    // called.
    if (alpha >= 0) {
        c.setAlpha(alpha);
    }
    if (m_radius > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    } else {
        p.fillRect(rect(), c);
    }
}

}  // namespace kv
