/*
 * Paints the skin frame for the button's current state and falls back to the base button face when
 * DrawSkin reports no skin. The title is drawn on top in both cases.
 */
#include "toolkit/CImageButton.h"

#include "toolkit/Theme.h"

#include <QPainter>

namespace kv {

CImageButton::CImageButton(MDialog* dialog, int id, QWidget* parent) : MButton(dialog, id, parent) {}

void CImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!DrawSkin(p, QRectF(rect()), StateIndex(), SkinFit::Centre)) {
        PaintFace(p);
    }
    // Disabled buttons always take the dim text colour, whatever TextColor returns.
    DrawTitle(p, QRectF(rect()), isEnabled() ? TextColor() : theme::TextDim());
}

}  // namespace kv
