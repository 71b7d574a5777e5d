/*
 * Fills the optional background colour, then draws the skin over the whole rectangle with the fit
 * from SetFit, Stretch by default.
 */
#include "toolkit/MPicture.h"

#include <QPainter>

namespace kv {

MPicture::MPicture(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {}

void MPicture::SetFit(SkinFit fit) {
    m_fit = fit;
    update();
}

void MPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (HasColor()) {
        p.fillRect(rect(), GetColor());
    }
    DrawSkin(p, QRectF(rect()), 0, m_fit);
}

}  // namespace kv
