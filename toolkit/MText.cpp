/*
 * Implements the label: SetBkColor stores a background colour and repaints, and painting fills
 * that background, if any, before drawing the title in the text colour.
 */
#include "toolkit/MText.h"

#include <QPainter>

namespace kv {

MText::MText(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {}

void MText::SetBkColor(std::uint32_t argb) {
    m_back = MRender::FromArgb(argb);
    update();
}

void MText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_back.isValid()) {
        p.fillRect(rect(), m_back);
    }
    DrawTitle(p, QRectF(rect()), TextColor());
}

}  // namespace kv
