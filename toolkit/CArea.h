#pragma once
// A filled rectangle: panels, column backgrounds and one-pixel lines.
#include "toolkit/MControl.h"

namespace kv {

class CArea : public MControl {
public:
    CArea(MDialog* dialog, int id, QWidget* parent);
    // Opacity (0..255) of the fill normally and while the mouse is over the area.
    void SetTransparent(int normal, int hover);
    void SetBkColor(int r, int g, int b) { SetColor(0xFF000000u | (r << 16) | (g << 8) | b); }
    // Corner radius of the fill in pixels (0: square).
    void SetRadius(int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_alphaNormal = -1;
    int m_alphaHover = -1;
    int m_radius = 0;
};

}  // namespace kv
